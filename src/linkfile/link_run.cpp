// A link file in, its record out.
#include "linkfile/link_run.h"

#include "linkfile/equating_request.h"
#include "linkfile/link_drift.h"

bool RunLinkFile(const std::string& fileName, LinkRun& run, const LinkRunSteps& steps) {
    LinkFile& link = run.link;
    LinkInputs& inputs = run.inputs;
    ReadLinkFile(fileName, link);
    if (steps.afterLinkFile) steps.afterLinkFile(link);
    ReadLinkInputs(link, inputs);
    if (steps.beforeLink) steps.beforeLink(link, inputs);
    CompleteLinkProblem(link, inputs);
    if (!LinkAndTestDrift(link, inputs, run.record)) return false;
    const CoefficientEstimate& chosen = run.record.summary.estimate;
    // Every carried FROM parameter and population point must be a number.
    CheckCarriedItems(inputs.from, chosen.A, chosen.K);
    if (link.equateGiven) CheckCarriedPopulation(link.equate, chosen.A, chosen.K);
    // The equating after the link, from every FROM and TO item and the chosen A and K.
    if (link.equateGiven) {
        run.record.equatingPresent = true;
        run.record.equating = LinkEquating(link, inputs, chosen.A, chosen.K);
    }
    return true;
}
