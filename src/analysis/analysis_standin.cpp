// Stands in for the linking analysis until its numerics are built: the anchor
// pairs with their parameters, and no method computed.
#include <algorithm>
#include <vector>

#include "analysis/link_analysis.h"

namespace {

std::vector<double> ParametersOf(const RunState& state, const ItemParameterTable& items, std::int32_t j) {
    std::vector<double> values;
    const std::int32_t m = std::clamp(items.categoryCount[j], 0, MAX_CATEGORIES);
    if (state.spec.responseModel == 'N') {
        for (std::int32_t k = 0; k < m; ++k) values.push_back(items.nominalSlope[j][k]);
        for (std::int32_t k = 0; k < m; ++k) values.push_back(items.location[j][k]);
    } else if (state.spec.responseModel == 'G') {
        values.push_back(items.slope[j]);
        for (std::int32_t k = 0; k + 1 < m; ++k) values.push_back(items.location[j][k]);
    } else {
        values = {items.slope[j], items.location[j][0], items.asymptote[j]};
    }
    return values;
}

}  // namespace

LinkAnalysis AnalyseLink(const RunState& state, const AnalysisParts&) {
    LinkAnalysis analysis;
    const std::int32_t fromCount = std::clamp(state.spec.fromItemCount, 0, MAX_ITEMS);
    const std::int32_t toCount = std::clamp(state.spec.toItemCount, 0, MAX_ITEMS);
    std::vector<std::int32_t> toAnchors;
    for (std::int32_t j = 0; j < toCount; ++j) {
        if (state.toAnchors.isAnchor[j] != 0) toAnchors.push_back(j + 1);
    }
    std::size_t rank = 0;
    for (std::int32_t j = 0; j < fromCount; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) continue;
        AnchorPair pair;
        pair.fromItem = j + 1;
        if (state.spec.responseModel == 'N') {
            pair.toItem = state.fromAnchors.pairedToItem[j];
        } else if (rank < toAnchors.size()) {
            pair.toItem = toAnchors[rank];
        }
        ++rank;
        if (pair.toItem < 1 || pair.toItem > toCount) continue;
        pair.fromParameters = ParametersOf(state, state.fromItems, j);
        pair.toParameters = ParametersOf(state, state.toItems, pair.toItem - 1);
        analysis.pairs.push_back(pair);
    }
    for (MethodResult* method : {&analysis.refined, &analysis.meanMean, &analysis.meanSigma, &analysis.haebara,
                                 &analysis.stockingLord}) {
        method->whyNot = "not computed";
    }
    analysis.jackknife.whyNot = "not computed";
    return analysis;
}

double AnchorExpectedScore(const RunState&, std::int32_t, double, double, double) { return NOT_A_NUMBER; }

std::vector<double> CriterionContributions(const RunState& state, double, double) {
    return std::vector<double>(static_cast<std::size_t>(std::clamp(state.spec.pointCount, 0, MAX_POINTS)),
                               NOT_A_NUMBER);
}
