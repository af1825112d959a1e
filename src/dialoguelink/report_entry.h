// The report files of a complete run: the one analysis of the link, and the
// asked files written all or nothing from the bytes their writers return.
#pragma once

#include "options/options.h"
#include "run/run_state.h"

// After a complete run: analyses the link once and writes the files the
// options ask for, all or nothing (WriteRecordOutputs). A refusal ends the
// program with FAILURE_EXIT_STATUS (RunEnd).
void WriteLinkReports(const RunState& state, const ProgramOptions& options);
