// Placeholder definitions of the linking analysis, so that the picture links
// before the analysis itself is built: no pairs, no curves, no contributions.
// Nothing may rely on these values.
#include "analysis/link_analysis.h"

LinkAnalysis AnalyseLink(const RunState&, const AnalysisParts&) { return LinkAnalysis{}; }

double AnchorExpectedScore(const RunState&, std::int32_t, double, double, double) { return NOT_A_NUMBER; }

std::vector<double> CriterionContributions(const RunState&, double, double) { return {}; }
