// What cannot be right about an anchor pair's parameters, as short fixed texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_state.h"

// The flags of the pair of FROM item fromItem and TO item toItem (1-based; 0:
// none) from their parameters (logistic metric) and category counts in
// state: an item outside its table, a parameter that is not a finite number, a
// slope at or below 0, an asymptote outside [0, 1), graded boundaries out of
// order, different category counts. A pair with nothing wrong has none.
std::vector<std::string> AnchorFlags(const RunState& state, std::int32_t fromItem, std::int32_t toItem);
