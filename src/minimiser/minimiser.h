// The variable-metric (BFGS) minimiser of the criterion and its exact line search.
#pragma once

#include <cstdint>
#include <functional>

#include "run/run_state.h"

// The rules of the run's minimisation: the tolerance on the decrease of the
// criterion and its absolute floor, the iterations allowed, and the relative
// tolerance and steps of one line search.
constexpr float RUN_CONVERGENCE_TOLERANCE = 1.0E-4f;
constexpr float CONVERGENCE_FLOOR = 1.0E-10f;
constexpr std::int32_t ITERATION_LIMIT = 200;
constexpr float LINE_SEARCH_TOLERANCE = 1.0E-4f;
constexpr std::int32_t LINE_SEARCH_STEP_LIMIT = 100;

// A function of one real, as the bracketing and Brent's method take it: the
// line search passes the criterion along its line, which the function carries.
using LineFunction = std::function<float(float x)>;

// Moves P (In/Out) to the minimum of the criterion, starting from P; n is the
// coefficient count (2), ftol the tolerance on the decrease of F. Out: iter, fret.
void DFPMIN(RunState& state, TransformCoefficients& P, std::int32_t n, float ftol, std::int32_t& iter,
            float& fret, std::int32_t listingUnit);

// Moves P (In/Out, n reals) to the minimum of the criterion along xi (In/Out:
// the direction in, the step taken out); fret (Out) is F there.
void LineMinimise(RunState& state, float P[], float xi[], std::int32_t n, float& fret);

// From ax, bx (In/Out) searches downhill until (ax, bx, cx) bracket a minimum of f.
void BracketMinimum(float& ax, float& bx, float& cx, float& fa, float& fb, float& fc,
                    const LineFunction& f);

// Brent's method on the bracket (ax, bx, cx) to the relative tolerance tol;
// xmin (Out) is the minimum's position, the result f(xmin); *limitReached (Out,
// when given) is set when the iterations ran out without convergence.
float BrentMinimise(float ax, float bx, float cx, const LineFunction& f, float tol, float& xmin,
                    bool* limitReached = nullptr);
