// The link problem of a finished dialogue run.
#include "dialoguelink/dialogue_link.h"

#include <algorithm>
#include <string>

#include "criterion/model_formulas.h"
#include "dialoguelink/anchor_flags.h"
#include "dialoguelink/run_rules.h"
#include "linking/mixed_link.h"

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
// read it, known by its number (no id): the stored slope is the logistic one
// (D = 1), the asymptote is used only by the three-parameter model, a graded
// item has m - 1 boundaries and a nominal item a slope and an intercept a
// category.
MixedItem RunItem(const RunSpecification& spec, const ItemParameterTable& table, std::int32_t item) {
    const std::int32_t j = item - 1;
    const std::int32_t m = std::clamp(table.categoryCount[j], std::int32_t{0}, MAX_CATEGORIES);
    MixedItem mixed;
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
        problem.pairFlags.push_back(AnchorFlags(state, pairing.fromItem, pairing.toItem));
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
    problem.singlePrecision = true;
    problem.logisticSlopes = true;
    problem.fromMetric = spec.fromMetric == 'N' ? SlopeMetric::NormalOgive : SlopeMetric::Logistic;
    problem.toMetric = spec.toMetric == 'N' ? SlopeMetric::NormalOgive : SlopeMetric::Logistic;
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
    if (!state.outcome.complete) problem.unlinkable = "the run did not complete";
    problem.run = RestatedRunOf(state);
    problem.checkStartLabel = "the run's start";
    problem.checkStartA = state.outcome.startA;
    problem.checkStartK = state.outcome.startK;
    problem.logisticCutOff = ModelLimits<float>::logisticExponent;
    problem.nominalCutOff = ModelLimits<float>::nominalExponent;
    return problem;
}
