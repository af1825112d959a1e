// Transformation and reports: the transformed item parameter file with its
// statistics, and the transformation of a file of abilities.
#pragma once

#include "run/run_state.h"

void WriteTransformedItems(RunState& state, const TransformCoefficients& coefficients);
void TransformAbilities(RunState& state, const TransformCoefficients& coefficients);
