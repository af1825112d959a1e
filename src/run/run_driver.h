// The run driver: the phases of one run in order, the result lines, the closing
// banner and time line.
#pragma once

#include <cstdint>
#include <functional>

#include "run/run_state.h"

// One whole run on state: returns when it is complete; its other ends (StopRun,
// the failure stop) throw RunEnd.
void RunLinking(RunState& state);

// Runs RunLinking, catches the end of the run, disconnects every unit and returns
// the exit status.
std::int32_t RunProgram(RunState& state);

// Runs work and returns 0, or the exit status of the end that ended it: the
// run's own ends, and a stated failure line for memory running out or a fault
// reported by the language's library; every unit is disconnected after it.
std::int32_t RunStated(const std::function<void()>& work);
