// The link problem of a finished dialogue run.
#include "dialoguelink/dialogue_link.h"

#include <algorithm>
#include <string>

#include "criterion/model_formulas.h"
#include "dialoguelink/anchor_flags.h"
#include "items/items.h"
#include "linking/mixed_link.h"
#include "minimiser/minimiser.h"

namespace {

// One FROM anchor of the run's criterion and the TO item it is compared with:
// dichotomous and graded FROM anchors paired by rank (the j-th FROM anchor
// with the j-th TO anchor; FROM anchors beyond the TO anchors are in the
// criterion but in no pair), nominal FROM anchors with the TO item the run
// paired them with (toItem 0 when that names no TO item: compared with nothing).
struct AnchorPairing {
    std::int32_t fromItem = 0;   // 1-based
    bool paired = false;
    std::int32_t toItem = 0;     // 1-based, 0: none
};

// Every FROM anchor of the run in item order: the one enumeration of the pairs.
std::vector<AnchorPairing> EnumeratePairs(const RunState& state) {
    const bool nominal = state.spec.responseModel == 'N';
    const std::int32_t fromBound = std::clamp(state.spec.fromItemCount, std::int32_t{0}, MAX_ITEMS);
    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    std::vector<std::int32_t> toAnchors;
    for (std::int32_t j = 0; j < toBound; ++j) {
        if (state.toAnchors.isAnchor[j] != 0) toAnchors.push_back(j + 1);
    }
    std::vector<AnchorPairing> pairings;
    std::size_t rank = 0;
    for (std::int32_t j = 0; j < fromBound; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) continue;
        AnchorPairing pairing;
        pairing.fromItem = j + 1;
        if (nominal) {
            const std::int32_t paired = state.fromAnchors.pairedToItem[j];
            pairing.paired = true;
            pairing.toItem = paired >= 1 && paired <= toBound ? paired : 0;
        } else if (rank < toAnchors.size()) {
            pairing.paired = true;
            pairing.toItem = toAnchors[rank++];
        }
        pairings.push_back(pairing);
    }
    return pairings;
}


// Item `item` (1-based) of a table under the run's model, as the run's curves
// read it: the stored slope is the logistic one (D = 1), the asymptote is used
// only by the three-parameter model, a graded item has m - 1 boundaries and a
// nominal item a slope and an intercept a category.
MixedItem RunItem(const RunSpecification& spec, const ItemParameterTable& table, std::int32_t item) {
    const std::int32_t j = item - 1;
    const std::int32_t m = std::clamp(table.categoryCount[j], std::int32_t{0}, MAX_CATEGORIES);
    MixedItem mixed;
    mixed.id = std::to_string(item);
    mixed.D = 1.0;
    if (spec.responseModel == 'N') {
        mixed.model = ItemModel::NRM;
        for (std::int32_t h = 0; h < m; ++h) {
            mixed.slopes.push_back(table.nominalSlope[j][h]);
            mixed.intercepts.push_back(table.location[j][h]);
        }
        return mixed;
    }
    mixed.a = table.slope[j];
    if (spec.responseModel == 'G') {
        mixed.model = ItemModel::GRM;
        for (std::int32_t k = 0; k + 1 < m; ++k) mixed.b.push_back(table.location[j][k]);
        return mixed;
    }
    mixed.b.push_back(table.location[j][0]);
    mixed.model = spec.iccParameterCount <= 1 ? ItemModel::OnePL
                  : spec.iccParameterCount == 2 ? ItemModel::TwoPL
                                                : ItemModel::ThreePL;
    if (mixed.model == ItemModel::ThreePL) mixed.c = table.asymptote[j];
    return mixed;
}

// A nominal FROM anchor paired with no TO item is compared with nothing: a TO
// side of no categories.
MixedItem NoItem() {
    MixedItem none;
    none.model = ItemModel::NRM;
    return none;
}

// The title without the blanks, tabs and NULs that pad or surround it.
std::string TrimmedTitle(const TextField& title) {
    const std::string text(title.begin(), title.end());
    const std::string padding(" \t\0", 3);
    const std::size_t first = text.find_first_not_of(padding);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(padding) - first + 1);
}

AnchorModel RunModel(const RunSpecification& spec) {
    if (spec.responseModel == 'N') return AnchorModel::Nominal;
    if (spec.responseModel == 'G') return AnchorModel::Graded;
    if (spec.iccParameterCount <= 1) return AnchorModel::OneParameter;
    if (spec.iccParameterCount == 2) return AnchorModel::TwoParameter;
    return AnchorModel::ThreeParameter;
}

// Item `item` (1-based) of a table with the parameters its model names.
AnchorItem AnchorItemOf(const ItemParameterTable& table, std::int32_t item, AnchorModel model) {
    AnchorItem anchor;
    anchor.item = item;
    anchor.model = model;
    const std::int32_t j = item - 1;
    const std::int32_t m = std::clamp(table.categoryCount[j], std::int32_t{0}, MAX_CATEGORIES);
    ItemParameters& parameters = anchor.parameters;
    if (model == AnchorModel::Nominal) {
        anchor.categoryCount = m;
        for (std::int32_t h = 0; h < m; ++h) {
            parameters.slopes.push_back(table.nominalSlope[j][h]);
            parameters.intercepts.push_back(table.location[j][h]);
        }
        return anchor;
    }
    parameters.a = table.slope[j];
    if (model == AnchorModel::Graded) {
        anchor.categoryCount = m;
        for (std::int32_t k = 0; k + 1 < m; ++k) parameters.b.push_back(table.location[j][k]);
        return anchor;
    }
    parameters.b.push_back(table.location[j][0]);
    if (model == AnchorModel::ThreeParameter) parameters.c = table.asymptote[j];
    return anchor;
}

// The anchor pairs of a run (EnumeratePairs) with their parameters as the
// criterion used them.
std::vector<AnchorPair> PairsOf(const RunState& state, AnchorModel model) {
    std::vector<AnchorPair> pairs;
    for (const AnchorPairing& pairing : EnumeratePairs(state)) {
        if (!pairing.paired) continue;
        AnchorPair pair;
        pair.from = AnchorItemOf(state.fromItems, pairing.fromItem, model);
        if (pairing.toItem != 0) {
            pair.to = AnchorItemOf(state.toItems, pairing.toItem, model);
        } else {
            pair.to.model = model;
        }
        pairs.push_back(pair);
    }
    return pairs;
}

LinkConstants Constants() {
    LinkConstants constants;
    constants.normalOgiveFactor = NORMAL_OGIVE_FACTOR;
    constants.nominalRatioBound = NOMINAL_RATIO_BOUND;
    constants.nominalDifferenceBound = NOMINAL_DIFFERENCE_BOUND;
    constants.fallbackA = FALLBACK_A;
    constants.fallbackK = FALLBACK_K;
    constants.convergenceTolerance = RUN_CONVERGENCE_TOLERANCE;
    constants.convergenceFloor = CONVERGENCE_FLOOR;
    constants.iterationLimit = ITERATION_LIMIT;
    constants.lineSearchTolerance = LINE_SEARCH_TOLERANCE;
    constants.lineSearchLimit = LINE_SEARCH_STEP_LIMIT;
    constants.logisticCutOff = ModelLimits<float>::logisticExponent;
    constants.nominalCutOff = ModelLimits<float>::nominalExponent;
    return constants;
}

LinkSetting SettingOf(const RunState& state) {
    const RunSpecification& spec = state.spec;
    LinkSetting setting;
    setting.title = TrimmedTitle(spec.title);
    setting.model = RunModel(spec);
    setting.fixedSlopes = setting.model == AnchorModel::OneParameter;
    const std::int32_t points = std::clamp(spec.pointCount, std::int32_t{0}, MAX_POINTS);
    for (std::int32_t i = 0; i < points; ++i) setting.grid.push_back(state.grid.point[i]);
    setting.weights.assign(setting.grid.size(), 1.0);
    // The nominal criterion compares category probabilities: it is of the
    // Haebara kind; the others compare expected scores.
    setting.criterion = setting.model == AnchorModel::Nominal ? LinkMethod::Haebara : LinkMethod::StockingLord;
    setting.fromMetric = spec.fromMetric == 'N' ? SlopeMetric::NormalOgive : SlopeMetric::Logistic;
    setting.toMetric = spec.toMetric == 'N' ? SlopeMetric::NormalOgive : SlopeMetric::Logistic;
    setting.constants = Constants();
    return setting;
}

RunResult RunResultOf(const RunOutcome& outcome) {
    RunResult run;
    run.present = outcome.complete;
    run.startA = outcome.startA;
    run.startK = outcome.startK;
    run.startCriterion = outcome.startCriterion;
    run.A = outcome.A;
    run.K = outcome.K;
    run.criterion = outcome.criterion;
    run.iterations = outcome.iterations;
    switch (outcome.ended) {
        case MinimisationEnd::NotRun: run.ended = RunEnding::NotRun; break;
        case MinimisationEnd::Converged: run.ended = RunEnding::Converged; break;
        case MinimisationEnd::IterationLimit: run.ended = RunEnding::IterationLimit; break;
        case MinimisationEnd::LineSearchLimit: run.ended = RunEnding::LineSearchLimit; break;
        case MinimisationEnd::UpdateFailed: run.ended = RunEnding::UpdateFailed; break;
    }
    return run;
}

}  // namespace

MixedLinkProblem DialogueLinkProblem(const RunState& state) {
    const RunSpecification& spec = state.spec;
    MixedLinkProblem problem;
    problem.title = TrimmedTitle(spec.title);
    const bool nominal = spec.responseModel == 'N';
    std::int32_t toPaired = 0;   // TO anchors paired by rank
    for (const AnchorPairing& pairing : EnumeratePairs(state)) {
        const MixedItem from = RunItem(spec, state.fromItems, pairing.fromItem);
        if (!pairing.paired) {
            problem.unpairedFrom.push_back(from);
            continue;
        }
        problem.fromAnchors.push_back(from);
        problem.fromRows.push_back(pairing.fromItem);
        problem.toAnchors.push_back(pairing.toItem != 0 ? RunItem(spec, state.toItems, pairing.toItem) : NoItem());
        problem.toRows.push_back(pairing.toItem);
        ++toPaired;
    }
    if (!nominal) {
        // The TO anchors beyond the FROM anchors are in the TO anchors' score.
        const std::int32_t toBound = std::clamp(spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
        std::int32_t rank = 0;
        for (std::int32_t j = 0; j < toBound; ++j) {
            if (state.toAnchors.isAnchor[j] == 0) continue;
            if (rank++ >= toPaired) problem.unpairedTo.push_back(RunItem(spec, state.toItems, j + 1));
        }
    }
    const std::int32_t points = std::clamp(spec.pointCount, std::int32_t{0}, POINT_TABLE_SIZE);
    for (std::int32_t i = 0; i < points; ++i) problem.toGrid.theta.push_back(state.grid.point[i]);
    problem.toGrid.weight.assign(problem.toGrid.theta.size(), 1.0);
    problem.toGridWords = "the run's ability points, each of weight 1";
    problem.criterion = nominal ? CurveCriterion::Haebara : CurveCriterion::StockingLord;
    problem.scoredFromOne = true;
    problem.divisor = spec.pointDivisor;
    problem.fixA = !nominal && spec.responseModel != 'G' && spec.iccParameterCount == 1;
    problem.heldA = state.outcome.A;
    problem.startGiven = true;
    problem.startA = state.outcome.A;
    problem.startK = state.outcome.K;
    if (nominal) {
        problem.stockingLordWhyNot = "nominal items have no expected score (their categories are neither ordered nor "
                                     "scored); the program's criterion compares category probabilities (HB)";
        problem.haebaraPerCategory = false;
    }
    problem.fromRun = true;
    if (!state.outcome.complete) problem.unlinkable = "the run did not complete";
    problem.runSetting = SettingOf(state);
    problem.run = RunResultOf(state.outcome);
    problem.runPairs = PairsOf(state, problem.runSetting.model);
    AddAnchorFlags(state, problem.runPairs);
    problem.checkStartLabel = "the run's start";
    problem.checkStartA = state.outcome.startA;
    problem.checkStartK = state.outcome.startK;
    problem.logisticCutOff = ModelLimits<float>::logisticExponent;
    problem.nominalCutOff = ModelLimits<float>::nominalExponent;
    return problem;
}
