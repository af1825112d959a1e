// The characteristic-curve criterion F(A, K) against the reference curve.
#include "criterion/criterion.h"
#include "criterion/criterion_internal.h"

// Nominal: the sum over points, FROM anchors and the FROM item's categories of
// (P_TO(paired item, h) - P*_FROM(h))^2; each anchor's probabilities pass through
// the FROM cache as in ResponseProbability.
static float NominalSquaredDifferences(RunState& state, const TransformCoefficients& coefficients) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    NominalTermTable terms;
    FillNominalTerms(state, itemBound, coefficients, terms);
    NominalAnchorTerms anchors;
    CollectNominalAnchors(state, itemBound, terms, anchors);
    float exponential[MAX_ITEMS * MAX_CATEGORIES];
    float f = 0.0f;
    for (std::int32_t i = 0; i < pointBound; ++i) {
        NominalExponentials(anchors, state.grid.point[i], exponential);
        const float* e = exponential;
        for (std::int32_t n = 0; n < anchors.anchorCount; ++n) {
            const std::int32_t j = anchors.item[n];
            const std::int32_t categoryBound = anchors.categoryBound[n];
            state.spec.currentCategoryCount = state.fromItems.categoryCount[j];
            const float* toCurve = PairedReferenceCurve(state, i, j);
            DivideBySum(e, categoryBound, state.fromCache);
            for (std::int32_t h = 0; h < categoryBound; ++h) {
                AddSquaredDifference(toCurve[h], state.fromCache.value[h], f);
            }
            e = e + categoryBound;
        }
    }
    return f;
}

// Dichotomous and graded: the sum over points of (TO anchor score - FROM anchor
// score)^2, each test's anchors summed as a whole.
static float ScoreSquaredDifferences(RunState& state, const TransformCoefficients& coefficients) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    const bool graded = state.spec.responseModel == 'G';
    float f = 0.0f;
    for (std::int32_t i = 0; i < pointBound; ++i) {
        const float theta = state.grid.point[i];
        float fromScore = 0.0f;
        for (std::int32_t j = 0; j < itemBound; ++j) {
            if (state.fromAnchors.isAnchor[j] == 0) {
                continue;
            }
            state.spec.currentCategoryCount = state.fromItems.categoryCount[j];
            AddExpectedScore(state, theta, j + 1, FROM_TEST, coefficients, graded, fromScore);
        }
        AddSquaredDifference(state.referenceCurve.expectedToScore[i], fromScore, f);
    }
    return f;
}

// Reads the grid, the FROM anchors and items, the reference curve and
// pointDivisor; writes currentCategoryCount and the FROM CategoryCache. Returns
// the sum of squared differences divided by pointDivisor.
float CriterionValue(RunState& state, const TransformCoefficients& coefficients) {
    const float f = state.spec.responseModel == 'N' ? NominalSquaredDifferences(state, coefficients)
                                                    : ScoreSquaredDifferences(state, coefficients);
    return f / state.spec.pointDivisor;
}
