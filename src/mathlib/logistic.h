// The logistic function 1 / (1 + e^-z) with the program's own exponential, for
// any number type that has one.
#pragma once

#include "mathlib/exponential.h"

template <class Real>
Real Logistic(Real z) {
    return Real(1) / (Real(1) + Exponential(-z));
}
