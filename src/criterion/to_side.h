// The TO side of the criterion, one body of formulas for the run (float) and
// the linking analysis (double): the stored TO items' curves at an ability
// value, each anchor's expected score and the TO anchors' expected score, and a
// nominal item's category probabilities. The float instantiation is the run's
// arithmetic bit for bit; the double one reads the same tables widened.
#pragma once

#include <algorithm>
#include <cstdint>

#include "criterion/model_formulas.h"
#include "run/run_state.h"

// A category count as a loop bound: counts come from one typed digit, and a value
// outside 0 to MAX_CATEGORIES is held to that range so no loop leaves the tables.
inline std::int32_t CategoryLoopBound(std::int32_t categoryCount) {
    return std::clamp(categoryCount, std::int32_t{0}, MAX_CATEGORIES);
}

// An item count as a loop bound, at most MAX_ITEMS.
inline std::int32_t ItemLoopBound(std::int32_t itemCount) { return std::min(itemCount, MAX_ITEMS); }

// Boundary k (1-based; the keyed response for k = 1 of a dichotomous item) of
// item index j of a table as stored, at theta: z = -(theta - b)*a.
template <typename Real>
inline Real StoredBoundary(const ItemParameterTable& table, std::int32_t j, std::int32_t k, Real theta,
                           std::int32_t iccParameterCount) {
    const Real a = table.slope[j];
    const Real b = table.location[j][k - 1];
    return LogisticFromExponent(LogisticExponent(theta, a, b), static_cast<Real>(table.asymptote[j]),
                                iccParameterCount);
}

// Adds the expected score of item index j of a table as stored at theta to
// score (In/Out): dichotomous, the keyed response; graded, the categories
// scored 1 to m as AddGradedScore adds them.
template <typename Real>
inline void AddStoredScore(const ItemParameterTable& table, std::int32_t j, Real theta,
                           std::int32_t iccParameterCount, bool graded, Real& score) {
    if (!graded) {
        score = score + StoredBoundary(table, j, 1, theta, iccParameterCount);
        return;
    }
    const std::int32_t m = CategoryLoopBound(table.categoryCount[j]);
    AddGradedScore(m, [&](std::int32_t k) { return StoredBoundary(table, j, k, theta, iccParameterCount); }, score);
}

// The TO anchors' expected score at theta (dichotomous and graded): each TO
// anchor's score added in item order.
template <typename Real>
inline Real ToAnchorScore(const RunState& state, Real theta) {
    const bool graded = state.spec.responseModel == 'G';
    const std::int32_t itemBound = ItemLoopBound(state.spec.toItemCount);
    Real score = Real(0);
    for (std::int32_t j = 0; j < itemBound; ++j) {
        if (state.toAnchors.isAnchor[j] == 0) continue;
        AddStoredScore(state.toItems, j, theta, state.spec.iccParameterCount, graded, score);
    }
    return score;
}

// The category probabilities (Out) of nominal item index j of a table as
// stored at theta: z_h = a_h*theta + c_h, clamped before its exponential, each
// exponential over their sum. Returns the count of categories.
template <typename Real>
inline std::int32_t StoredCategoryProbabilities(const ItemParameterTable& table, std::int32_t j, Real theta,
                                                Real probability[]) {
    const std::int32_t categoryBound = CategoryLoopBound(table.categoryCount[j]);
    Real exponential[MAX_CATEGORIES];
    for (std::int32_t h = 0; h < categoryBound; ++h) {
        const Real slope = table.nominalSlope[j][h];
        const Real intercept = table.location[j][h];
        exponential[h] = NominalExponential(slope * theta + intercept);
    }
    DivideBySum(exponential, categoryBound, probability);
    return categoryBound;
}
