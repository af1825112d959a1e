// The variable-metric (BFGS) minimiser of the criterion and its exact line search.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// A function of one real, as the bracketing and Brent's method take it.
using LineFunction = float (*)(float x);

// Moves P (In/Out) to the minimum of the criterion, starting from P; n is the
// coefficient count (2), ftol the tolerance on the decrease of F. Out: iter, fret.
void DFPMIN(RunState& state, TransformCoefficients& P, std::int32_t n, float ftol, std::int32_t& iter,
            float& fret, std::int32_t listingUnit);

// Moves P (In/Out, n reals) to the minimum of the criterion along xi (In/Out:
// the direction in, the step taken out); fret (Out) is F there.
void LineMinimise(RunState& state, float P[], float xi[], std::int32_t n, float& fret);

// The criterion at position x on the line that LineMinimise set up.
float LineCriterion(float x);

// From ax, bx (In/Out) searches downhill until (ax, bx, cx) bracket a minimum of f.
void BracketMinimum(float& ax, float& bx, float& cx, float& fa, float& fb, float& fc, LineFunction f);

// Brent's method on the bracket (ax, bx, cx) to the relative tolerance tol;
// xmin (Out) is the minimum's position, the result f(xmin).
float BrentMinimise(float ax, float bx, float cx, LineFunction f, float tol, float& xmin);
