// What a finished dialogue run tells of itself beside the link: its result, the
// constants its phases own and its rules in words.
#pragma once

#include "linking/mixed_link.h"
#include "run/run_state.h"

// The run of state as a link restates it: its result (present when the run
// completed), its constants and its rules in words, each built from the
// constants of the phase that owns it.
RestatedRun RestatedRunOf(const RunState& state);
