// The linking analysis of a finished dialogue run: the one record of the link
// (analysis/link_record.h) computed from the run state, the same way whatever
// is asked for. It reads the run state and writes nothing to it.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/link_record.h"
#include "run/run_state.h"

// The analysis of a complete run. Every number is computed whatever files are
// asked for; withCurves adds the picture's curves and changes no other value.
LinkAnalysis AnalyseLink(const RunState& state, bool withCurves);

// The anchors' expected score at every one of thetas: the TO anchors (test
// TO_TEST) as stored, the FROM anchors carried onto the TO metric with (A, K).
// Dichotomous and graded: the run's expected score; nominal: the expected
// category number (categories scored 1 to m) summed over the paired anchors.
std::vector<double> AnchorExpectedScores(const RunState& state, std::int32_t test, double A, double K,
                                         const std::vector<double>& thetas);
