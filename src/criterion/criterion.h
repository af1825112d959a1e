// The characteristic-curve criterion: the response functions of the three
// models, the criterion F(A, K) and its analytic gradient.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// The model probability of item number `item` (1-based) of `test` (FROM_TEST: its
// parameters carried onto the TO metric with `coefficients`; any other value: the
// TO test as stored) at `theta`. Dichotomous: k = 1; graded: boundary k; nominal:
// category k, where a k = 1 call computes every category into the test's cache.
void ResponseProbability(RunState& state, float theta, float& probability, std::int32_t k,
                         std::int32_t item, std::int32_t test, const TransformCoefficients& coefficients);

// F(A, K), using the reference curve that CriterionGradient built.
float CriterionValue(RunState& state, const TransformCoefficients& coefficients);

// value = F(A, K) and gradient = (dF/dA, dF/dK); firstCallFlag 1 builds the
// reference curve first.
void CriterionGradient(RunState& state, float& value, const TransformCoefficients& coefficients,
                       float gradient[2], std::int32_t firstCallFlag);
