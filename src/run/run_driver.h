// The run driver: the phases of one run in order, the result lines, the closing
// banner and time line.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// One whole run on state; ends with StopRun or the failure stop (both throw RunEnd).
void RunLinking(RunState& state);

// Runs RunLinking, catches the end of the run, disconnects every unit and returns
// the exit status.
std::int32_t RunProgram(RunState& state);
