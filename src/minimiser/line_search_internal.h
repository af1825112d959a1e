// The line search for the minimiser's own use, when the criterion at a point of
// the line is already known.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// LineMinimise (the same arguments and results) for a caller that holds
// knownValue (In), F at the coefficients knownAt (In), bit for bit as
// CriterionValue gives it there: a position of the line with exactly these
// coefficients takes knownValue instead of a new evaluation.
void LineMinimiseKnowing(RunState& state, float P[], float xi[], std::int32_t n, float& fret,
                         const TransformCoefficients& knownAt, float knownValue);

// The number of line minimisations (Brent's method) that reached their iteration
// limit since the program started.
std::int32_t LineSearchLimitCount();
