// The analysis record of a link file, filled from the link command's findings,
// and its three writers.
#include <cmath>

#include "analysis/link_record.h"
#include "linkfile/link_record_input.h"
#include "linkreport/link_report.h"
#include "plot/link_picture.h"

#ifndef CCLINK_VERSION
#error "CCLINK_VERSION is defined by the build from the project's version"
#endif

namespace {

AnchorModel ModelOfKey(const std::string& key) {
    for (const AnchorModel model : {AnchorModel::OneParameter, AnchorModel::TwoParameter, AnchorModel::ThreeParameter,
                                  AnchorModel::Graded, AnchorModel::PartialCredit, AnchorModel::GeneralizedPartialCredit,
                                  AnchorModel::Nominal}) {
        if (key == AnchorModelKey(model)) return model;
    }
    return AnchorModel::TwoParameter;
}

AnchorItem RecordItem(const RecordAnchor& anchor) {
    AnchorItem item;
    item.item = anchor.row;
    item.model = ModelOfKey(anchor.modelKey);
    item.categoryCount = anchor.categoryCount;
    item.parameters.a = anchor.a;
    item.parameters.D = anchor.D;
    item.parameters.b = anchor.b;
    item.parameters.c = anchor.c;
    item.parameters.slopes = anchor.slopes;
    item.parameters.intercepts = anchor.intercepts;
    return item;
}

MethodResult RecordMethod(const MixedMethod& method) {
    MethodResult result;
    result.defined = method.defined;
    result.whyNot = method.whyNot;
    result.estimate = {method.A, method.K, method.criterion};
    result.iterations = method.iterations;
    return result;
}

LinkAnalysis FillRecord(const LinkRecordInput& input) {
    const MixedLinkResult& result = input.result;
    const bool haebara = result.chosen == CurveCriterion::Haebara;
    const MixedMethod& chosen = haebara ? result.haebara : result.stockingLord;
    LinkAnalysis analysis;
    analysis.programName = "cclink";
    analysis.programVersion = CCLINK_VERSION;

    LinkSetting& setting = analysis.setting;
    setting.title = input.title;
    setting.model = input.from.empty() ? AnchorModel::TwoParameter : ModelOfKey(input.from.front().modelKey);
    for (const RecordAnchor& anchor : input.from) {
        if (ModelOfKey(anchor.modelKey) != setting.model) setting.mixedModels = true;
    }
    setting.fixedSlopes = input.fixA;
    setting.grid = input.toGrid.theta;
    setting.weights = input.toGrid.weight;
    setting.criterion = haebara ? LinkMethod::Haebara : LinkMethod::StockingLord;
    setting.symmetric = input.symmetric;
    setting.constants.markingFactor = MARKING_FACTOR;
    setting.constants.markingMinimumPairs = MARKING_MINIMUM_PAIRS;
    setting.constants.markingFloor = MARKING_FLOOR;
    setting.constants.sameMinimum = DISTINCT_MINIMA;
    setting.linkFile.present = true;
    setting.linkFile.weights = input.toWeights;
    setting.linkFile.fromGrid = input.fromGrid.theta;
    setting.linkFile.fromWeights = input.fromGrid.weight;
    setting.linkFile.fromWeightsWords = input.fromWeights;
    setting.linkFile.startRule = result.startRule;

    for (std::size_t p = 0; p < input.from.size(); ++p) {
        AnchorPair pair;
        pair.from = RecordItem(input.from[p]);
        pair.to = RecordItem(input.to[p]);
        if (p < result.pairs.size()) {
            const MixedPairOutcome& outcome = result.pairs[p];
            pair.leaveOutA = outcome.leaveOutA;
            pair.leaveOutK = outcome.leaveOutK;
            pair.changeA = outcome.leaveOutA - chosen.A;
            pair.changeK = outcome.leaveOutK - chosen.K;
            pair.statisticA = outcome.statisticA;
            pair.statisticK = outcome.statisticK;
            // The bounds of the changes that are not marked.
            pair.lowA = outcome.lowA - chosen.A;
            pair.highA = outcome.highA - chosen.A;
            pair.lowK = outcome.lowK - chosen.K;
            pair.highK = outcome.highK - chosen.K;
            pair.share = outcome.share;
            pair.marked = outcome.marked;
        }
        analysis.pairs.push_back(pair);
        setting.linkFile.fromIds.push_back(input.from[p].id);
        setting.linkFile.toIds.push_back(input.to[p].id);
    }

    setting.linkFile.excludedIds = input.excludedIds;
    setting.linkFile.excludedReasons = input.excludedReasons;
    setting.linkFile.fromModelsFromCells = input.fromModelsFromCells;
    setting.linkFile.toModelsFromCells = input.toModelsFromCells;

    LinkSummary& summary = analysis.summary;
    summary.defined = chosen.defined;
    summary.whyNot = chosen.whyNot;
    summary.method = setting.criterion;
    summary.estimate = {chosen.A, chosen.K, chosen.criterion};
    summary.seDefined = result.jackknife.defined;
    summary.seA = input.fixA ? NOT_A_NUMBER : result.jackknife.seA;
    summary.seK = result.jackknife.seK;
    if (input.nominalAnchors) {
        summary.warnings.push_back({"nominalScores",
                                    "Stocking-Lord scores the categories of every item 0 ... m - 1, nominal items "
                                    "included: a nominal item's scores are a convention, not an order."});
    }
    if (!result.stability.chosenIsLowest) {
        summary.warnings.push_back({"lowerMinimum", "A lower minimum of the criterion than this one was found (section 6)."});
    }

    Method(analysis, LinkMethod::MeanMean) = RecordMethod(result.meanMean);
    Method(analysis, LinkMethod::MeanSigma) = RecordMethod(result.meanSigma);
    Method(analysis, LinkMethod::Haebara) = RecordMethod(result.haebara);
    Method(analysis, LinkMethod::StockingLord) = RecordMethod(result.stockingLord);
    // The moment methods have no criterion of their own.
    Method(analysis, LinkMethod::MeanMean).estimate.criterion = NOT_A_NUMBER;
    Method(analysis, LinkMethod::MeanSigma).estimate.criterion = NOT_A_NUMBER;

    JackknifeResult& jackknife = analysis.jackknife;
    jackknife.defined = result.jackknife.defined;
    jackknife.whyNot = result.jackknife.whyNot;
    jackknife.n = result.jackknife.n;
    jackknife.seA = result.jackknife.seA;
    jackknife.seK = result.jackknife.seK;
    jackknife.markingDone = result.jackknife.marking;
    if (!jackknife.markingDone) {
        jackknife.markingWhyNot = "marking needs at least " + std::to_string(MARKING_MINIMUM_PAIRS) + " pairs";
    }

    StabilityResult& stability = analysis.stability;
    stability.done = true;
    for (const MixedStart& start : result.stability.starts) {
        StabilityStart entry;
        entry.label = start.label;
        entry.start = {start.startA, start.startK, NOT_A_NUMBER};
        entry.minimum = start.reached.converged;
        entry.reached = {start.reached.A, start.reached.K, start.reached.value};
        entry.whyNot = start.reached.whyNot;
        stability.starts.push_back(entry);
    }
    for (const MixedMinimum& minimum : result.stability.minima) stability.minima.push_back(RecordMethod(MethodOf(minimum)));
    stability.runIsLowest = result.stability.chosenIsLowest;

    LinkCurves& curves = analysis.curves;
    curves.present = !input.curveTheta.empty();
    curves.A = chosen.A;
    curves.K = chosen.K;
    curves.theta = input.curveTheta;
    curves.to = input.curveTo;
    curves.fromBefore = input.curveFromBefore;
    curves.fromAfter = input.curveFromAfter;
    analysis.equatingPresent = input.equatingPresent;
    analysis.equating = input.equating;
    return analysis;
}

}  // namespace

std::string LinkRecordText(const LinkRecordInput& input) { return LinkReportText(FillRecord(input)); }
std::string LinkRecordJson(const LinkRecordInput& input) { return LinkReportJson(FillRecord(input)); }
std::string LinkRecordSvg(const LinkRecordInput& input) { return LinkPictureSvg(FillRecord(input)); }
