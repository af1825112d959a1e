// The analysis of a finished run: the run as a link problem of the one link
// engine, which fills the record.
#include "analysis/link_analysis.h"

#include "analysis/dialogue_link.h"
#include "mixed/mixed_link.h"

LinkAnalysis AnalyseLink(const RunState& state, bool withCurves) {
    MixedLinkProblem problem = DialogueLinkProblem(state);
    problem.withCurves = withCurves;
    LinkAnalysis analysis;
    AnalyseMixedLink(problem, analysis);
    return analysis;
}
