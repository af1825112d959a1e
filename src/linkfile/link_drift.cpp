// Rounds of link and drift test: the front end builds each round's smaller
// problem, the engine links it and the drift test tests it.
#include "linkfile/link_drift.h"

#include <algorithm>

#include "analysis/drift_test.h"

namespace {

AnchorModel AnchorModelOf(ItemModel model) {
    switch (model) {
        case ItemModel::OnePL: return AnchorModel::OneParameter;
        case ItemModel::TwoPL: return AnchorModel::TwoParameter;
        case ItemModel::ThreePL: return AnchorModel::ThreeParameter;
        case ItemModel::GRM: return AnchorModel::Graded;
        case ItemModel::GPCM: return AnchorModel::GeneralizedPartialCredit;
        case ItemModel::PCM: return AnchorModel::PartialCredit;
        case ItemModel::NRM: return AnchorModel::Nominal;
    }
    return AnchorModel::TwoParameter;
}

// An item as the criterion uses it: its slope times its D.
AnchorItem CriterionItem(const MixedItem& item, std::int32_t row) {
    AnchorItem anchor;
    anchor.item = row;
    anchor.model = AnchorModelOf(item.model);
    anchor.categoryCount = CategoryCount(item);
    if (item.model == ItemModel::NRM) {
        anchor.parameters.slopes = item.slopes;
        anchor.parameters.intercepts = item.intercepts;
        return anchor;
    }
    anchor.parameters.a = item.D * item.a;
    anchor.parameters.b = item.b;
    if (item.model == ItemModel::ThreePL) anchor.parameters.c = item.c;
    return anchor;
}

std::vector<DriftInput> InputsOf(const LinkInputs& inputs) {
    std::vector<DriftInput> pairs;
    const MixedLinkProblem& problem = inputs.problem;
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        DriftInput input;
        input.from = problem.fromAnchors[p].id;
        input.to = problem.toAnchors[p].id;
        input.fromItem = CriterionItem(problem.fromAnchors[p], inputs.fromIndex[p] + 1);
        input.toItem = CriterionItem(problem.toAnchors[p], inputs.toIndex[p] + 1);
        pairs.push_back(input);
    }
    return pairs;
}

// inputs without the pairs whose FROM ids are in dropped.
void DropPairs(const std::vector<std::string>& dropped, LinkInputs& inputs) {
    MixedLinkProblem& problem = inputs.problem;
    std::size_t kept = 0;
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        if (std::find(dropped.begin(), dropped.end(), problem.fromAnchors[p].id) != dropped.end()) continue;
        problem.fromAnchors[kept] = problem.fromAnchors[p];
        problem.toAnchors[kept] = problem.toAnchors[p];
        inputs.fromIndex[kept] = inputs.fromIndex[p];
        inputs.toIndex[kept] = inputs.toIndex[p];
        ++kept;
    }
    problem.fromAnchors.resize(kept);
    problem.toAnchors.resize(kept);
    inputs.fromIndex.resize(kept);
    inputs.toIndex.resize(kept);
}

}  // namespace

bool LinkAndTestDrift(const LinkFile& link, LinkInputs& inputs, MixedLinkResult& result, DriftResult& drift,
                      std::string& whyNot) {
    drift = DriftResult{};
    drift.request = link.drift;
    std::vector<std::string> dropped;
    for (std::int32_t round = 1;; ++round) {
        result = MixedLinkResult{};
        if (!AnalyseMixedLink(inputs.problem, link.method, link.startGiven, link.startA, link.startK, result,
                              whyNot)) {
            if (round > 1) {
                whyNot = "after purification round " + std::to_string(round - 1) + " dropped " +
                         DriftNames(dropped) + ": " + whyNot;
            }
            return false;
        }
        if (drift.request.test == DriftTest::None) {
            drift.whyNot = "no test was asked for ([drift] test = \"none\")";
            return true;
        }
        const MixedMethod& chosen = ChosenMethod(result);
        DriftRound& tested = drift.rounds.emplace_back();
        tested.round = round;
        tested.dropped = dropped;
        TestDrift(InputsOf(inputs), chosen.A, chosen.K, drift.request, tested);
        if (!drift.request.purify || tested.flagged.empty()) return true;
        const std::size_t remaining = inputs.problem.fromAnchors.size() - tested.flagged.size();
        if (remaining < static_cast<std::size_t>(drift.request.minAnchors)) {
            drift.stoppedAtMinimum = true;
            return true;
        }
        dropped = tested.flagged;
        DropPairs(dropped, inputs);
    }
}
