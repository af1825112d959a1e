// The summary of a link's record: what to use, its standard errors, and every
// warning, from the record's own findings; one list of warnings for every way
// a record is filled.
#include <cmath>
#include <string>

#include "linking/drift_test.h"
#include "linking/link_policy.h"
#include "linking/link_record.h"
#include "mathlib/hypotenuse.h"

namespace {

// Counts the points that carry weight, not the points listed: weights 0, 0.5, 0.5, 0 give 2. A
// point of weight 0 adds nothing to the weighted criterion, so it cannot help to tell A and K
// apart.
std::int32_t WeightedPoints(const LinkSetting& setting) {
    std::int32_t points = 0;
    for (double w : setting.weights) points += w > 0.0 ? 1 : 0;
    return points;
}

// A whole number of the rules in words.
std::string Count(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

// Warnings stand in the order of the calls, and a key already in the list is not looked for, so
// summarising one record twice would list its warnings twice.
void Warn(LinkSummary& summary, const char* key, const std::string& text) { summary.warnings.push_back({key, text}); }

// The restated run's result beside the refined minimum (Out: analysis.run's
// differences and distance), where both are there.
void RunBesideRefined(LinkAnalysis& analysis) {
    const MethodResult& refined = Refined(analysis);
    if (!analysis.run || !refined.defined) return;
    RunResult& run = *analysis.run;
    // The sign is run minus refined, so a run with A = 1.02 beside a refined 1.00 gives +0.02. The
    // distance treats the two differences as the legs of a right triangle: 0.03 and 0.04 give
    // 0.05.
    run.minusRefinedA = run.A - refined.estimate.A;
    run.minusRefinedK = run.K - refined.estimate.K;
    run.distance = Hypotenuse(run.minusRefinedA, run.minusRefinedK);
}

// The warnings of the anchors' models: A held at 1, nominal items scored by Stocking-Lord.
void WarnOfModels(const LinkAnalysis& analysis, LinkSummary& summary) {
    if (analysis.setting.fixedSlopes) {
        Warn(summary, "aFixed",
             analysis.setting.model == ItemModel::OnePL && !analysis.setting.mixedModels
                 ? "The one-parameter model holds A at 1: only K is estimated."
                 : "A is held at 1: only K is estimated.");
    }
    bool nominal = false;
    for (const AnchorPair& pair : analysis.pairs) nominal = nominal || pair.from.model == ItemModel::NRM;
    // One nominal FROM anchor is enough. summary.method must be set before this is called.
    if (nominal && summary.method == LinkMethod::StockingLord) {
        Warn(summary, "nominalScores",
             "Stocking-Lord scores the categories of every item 0 ... m - 1, nominal items included: a nominal "
             "item's scores are a convention, not an order.");
    }
}

// The warning of the methods that lie further from what to use than its
// standard errors allow.
void WarnOfDisagreement(const LinkAnalysis& analysis, LinkSummary& summary) {
    // The standard errors are the yardstick, so without them no method can be said to disagree.
    if (!summary.seDefined) return;
    const JackknifeResult& jackknife = analysis.jackknife;
    std::string disagreeing;
    for (LinkMethod method : {LinkMethod::MeanMean, LinkMethod::MeanSigma, LinkMethod::Haebara,
                              LinkMethod::StockingLord}) {
        const MethodResult& other = Method(analysis, method);
        if (method == summary.method || !other.defined) continue;
        // The jackknife's own seA goes in, since summary.seA is not a number where A is held;
        // fixedSlopes goes with it to tell that case.
        const bool apart = MethodsDisagree(other.estimate.A, other.estimate.K, summary.estimate.A, summary.estimate.K,
                                           jackknife.seA, jackknife.seK, analysis.setting.fixedSlopes);
        if (apart) disagreeing += std::string(disagreeing.empty() ? "" : ", ") + LinkMethodName(method);
    }
    if (!disagreeing.empty()) {
        Warn(summary, "methodsDisagree",
             "The methods disagree: " + disagreeing + " lies more than " + Count(DISAGREEMENT_FACTOR) +
                 " standard errors from " + LinkMethodName(summary.method) + " in A or K (section 4).");
    }
}

// The warnings of the check for other minima and of the run's cut-offs.
void WarnOfMinima(const LinkAnalysis& analysis, LinkSummary& summary) {
    const MethodResult& refined = Refined(analysis);
    if (analysis.stability.done && !analysis.stability.runIsLowest) {
        Warn(summary, "lowerMinimum",
             "Another minimum of the criterion is lower than the one the run reached (section 6): check the "
             "starting values.");
    }
    if (refined.beyondRunCutOff) {
        Warn(summary, "beyondRunCutOff",
             "At this minimum some anchor's exponent passes the run's cut-off, where the run's single-precision "
             "curve is taken as exactly 0 or 1: the run's own criterion may not have its minimum here.");
    }
}

}  // namespace

// Reads the setting, pairs, jackknife, drift and stability findings and summary.identified, none
// of which it fills, so they must be in the record first.
void SummariseLink(LinkAnalysis& analysis) {
    RunBesideRefined(analysis);
    LinkSummary& summary = analysis.summary;
    const MethodResult& refined = Refined(analysis);
    summary.method = analysis.setting.criterion;
    std::int32_t flagged = 0;
    // Counts pairs, not flags: a pair with three flags adds 1. This stands before the early
    // return, so flagged anchors are reported also where no minimum was found.
    for (const AnchorPair& pair : analysis.pairs) flagged += pair.flags.empty() ? 0 : 1;
    if (flagged > 0) {
        Warn(summary, "flaggedParameters",
             std::to_string(flagged) + " of " + std::to_string(analysis.pairs.size()) +
                 " anchor pairs have a parameter that cannot be right (section 2): check the record format "
                 "typed for the item files.");
    }
    if (!refined.defined) {
        summary.whyNot = refined.whyNot;
        Warn(summary, "noRefinedMinimum",
             "The refined minimum could not be found (" + refined.whyNot + "): there is nothing to recommend.");
        return;
    }
    summary.defined = true;
    summary.estimate = refined.estimate;
    if (!summary.identified) {
        Warn(summary, "notIdentified",
             WeightedPoints(analysis.setting) < IDENTIFYING_POINTS
                 ? "A and K are not identified: fewer than three ability points cannot tell them apart; no "
                   "standard error is given."
                 : "A and K are not identified: the criterion is flat in some direction at its minimum (its Hessian "
                   "is singular); no standard error is given.");
    }
    const JackknifeResult& jackknife = analysis.jackknife;
    // Where A and K are not identified the jackknife's errors are withheld, even if it gave some.
    // seDefined is then not set here, which also silences the methodsDisagree warning.
    if (jackknife.defined && summary.identified) {
        summary.seDefined = true;
        // A held A has no error of its own. seDefined is true all the same because K still has
        // one, so readers must expect seA to be not a number.
        summary.seA = analysis.setting.fixedSlopes ? NOT_A_NUMBER : jackknife.seA;
        summary.seK = jackknife.seK;
    }
    // The first two calls read summary.method, and the second also seDefined and the estimate, so
    // they follow the lines that set them.
    WarnOfModels(analysis, summary);
    WarnOfDisagreement(analysis, summary);
    WarnOfDrift(analysis.drift, summary.warnings);
    WarnOfMinima(analysis, summary);
}

// Ends a record for which no estimate can be given; whyNot goes both into the summary and into the
// warning's text. One warning is added, chosen by summary.identified, which the caller must have
// settled.
void SummariseFailedLink(LinkAnalysis& analysis, const std::string& whyNot) {
    RunBesideRefined(analysis);
    LinkSummary& summary = analysis.summary;
    summary.defined = false;
    summary.whyNot = whyNot;
    summary.method = analysis.setting.criterion;
    if (!summary.identified) {
        Warn(summary, "notIdentified", whyNot + ": no A and K are given and nothing is carried onto the TO scale.");
    } else {
        Warn(summary, "noRefinedMinimum", "The refined minimum could not be found (" + whyNot +
                                              "): there is nothing to recommend.");
    }
}
