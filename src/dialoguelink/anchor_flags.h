// What cannot be right about an anchor pair's parameters, as short fixed texts.
#pragma once

#include <vector>

#include "linking/link_record.h"
#include "run/run_state.h"

// Sets the flags (Out) of each pair from its parameters (logistic metric) and the
// category counts of its two items in state: a parameter that is not a finite
// number, a slope at or below 0, an asymptote outside [0, 1), graded boundaries
// out of order, different category counts. A pair with nothing wrong has none.
void AddAnchorFlags(const RunState& state, std::vector<AnchorPair>& pairs);
