// The report files of a complete run: the check that none names one of the
// run's own files, the one analysis of the link, and each asked file written
// whole from the bytes its writer returns.
#pragma once

#include "options/options.h"
#include "run/run_state.h"

// After a complete run: analyses the link once and writes each file the
// options ask for. A refusal ends the program with the failure stop of the
// file's unit (RunEnd).
void WriteLinkReports(const RunState& state, const ProgramOptions& options);
