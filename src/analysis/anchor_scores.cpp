// The anchors' expected scores along any thetas, for the picture's curves: the
// TO anchors as stored and the FROM anchors carried onto the TO metric.
#include "analysis/link_analysis.h"

#include <algorithm>

#include "analysis/item_curves.h"

std::vector<double> AnchorExpectedScores(const RunState& state, std::int32_t test, double A, double K,
                                         const std::vector<double>& thetas) {
    const LinkModel model = ModelOf(state.spec.responseModel);
    const bool from = test == FROM_TEST;
    const std::int32_t fromBound = std::clamp(state.spec.fromItemCount, std::int32_t{0}, MAX_ITEMS);
    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    const double itemA = from ? A : 1.0;
    const double itemK = from ? K : 0.0;
    const std::int32_t n = static_cast<std::int32_t>(thetas.size());
    const PointProgression points = ProgressionOf(thetas, CURVE_EXPONENTIAL_RESTART);
    std::vector<double> score(n, 0.0);
    CurveScratch scratch;
    if (model == LinkModel::Nominal) {
        // The expected category number, categories scored 1 to m, of each FROM
        // anchor (carried onto the TO metric) or of its paired TO item.
        for (const AnchorPairing& pairing : EnumeratePairs(state)) {
            if (!from && pairing.toItem == 0) continue;
            const FromAnchor anchor =
                from ? AnchorOf(state.fromItems, pairing.fromItem) : AnchorOf(state.toItems, pairing.toItem);
            ItemOnTo onTo;
            CarryOnto(anchor, itemA, itemK, onTo);
            AddExpectedCategoryAlong(anchor, onTo, thetas, points, score.data(), scratch.values);
        }
        return score;
    }
    const AnchorList& anchors = from ? state.fromAnchors : state.toAnchors;
    const ItemParameterTable& table = from ? state.fromItems : state.toItems;
    const std::int32_t bound = from ? fromBound : toBound;
    std::vector<FromAnchor> items;
    for (std::int32_t j = 0; j < bound; ++j) {
        if (anchors.isAnchor[j] != 0) items.push_back(AnchorOf(table, j + 1));
    }
    AddScoresAlong(model, state.spec.iccParameterCount, items, itemA, itemK, thetas, points, -1, score.data(), nullptr,
                   nullptr, nullptr, scratch);
    return score;
}
