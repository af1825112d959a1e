// The linking analysis of a finished dialogue run: the one record of the link
// (linking/link_record.h) computed from the run state, the same way whatever
// is asked for. It reads the run state and writes nothing to it.
#pragma once

#include "linking/link_record.h"
#include "run/run_state.h"

// The analysis of a complete run. Every number is computed whatever files are
// asked for; withCurves adds the picture's curves and changes no other value.
LinkAnalysis AnalyseLink(const RunState& state, bool withCurves);

