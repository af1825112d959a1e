// The dialogue of a run's specifications: the questions, their checks, the ability
// grid and the echo of the confirmed answers into the listing.
#pragma once

#include "run/run_state.h"

// Asks the questions until the user confirms them, builds the ability grid and
// writes the echo to the listing.
void EnterSpecifications(RunState& state);
