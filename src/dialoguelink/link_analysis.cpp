// The analysis of a finished run: the run as a link problem of the one link
// engine, which fills the record.
#include "dialoguelink/link_analysis.h"

#include "dialoguelink/dialogue_link.h"
#include "linking/mixed_link.h"

LinkAnalysis AnalyseLink(const RunState& state, bool withCurves) {
    MixedLinkProblem problem = DialogueLinkProblem(state);
    problem.withCurves = withCurves;
    LinkAnalysis analysis;
    AnalyseMixedLink(problem, analysis);
    return analysis;
}
