// The criterion's value, one body of formulas for the run (float) and the
// linking analysis (double): the FROM anchors carried onto the TO metric with
// (A, K) at each ability point of the run's grid, against a TO side given by
// the caller (the run's reference curve, or the analysis's own in double), as
// the sum of squared differences before the division by the point count. The
// float instantiation is the run's arithmetic bit for bit.
#pragma once

#include <cstdint>

#include "criterion/model_formulas.h"
#include "criterion/to_side.h"
#include "run/run_state.h"

// The number of ability points visited, at most the table's POINT_TABLE_SIZE.
inline std::int32_t PointLoopBound(const RunState& state) {
    return std::min(state.spec.pointCount, POINT_TABLE_SIZE);
}

// Boundary k (1-based) of FROM item index j carried onto the TO metric with
// (A, K) at theta: a* = a/A, b* = A*b + K, z = -(theta - b*)*a*.
template <typename Real>
inline Real CarriedBoundary(const ItemParameterTable& table, std::int32_t j, std::int32_t k, Real theta, Real A,
                            Real K, std::int32_t iccParameterCount) {
    const Real a = table.slope[j];
    const Real b = table.location[j][k - 1];
    const Real z = LogisticExponent(theta, TransformedSlope(a, A), TransformedLocation(b, A, K));
    return LogisticFromExponent(z, static_cast<Real>(table.asymptote[j]), iccParameterCount);
}

// Dichotomous and graded: the sum over points of (TO anchor score - FROM anchor
// score)^2, the FROM anchors' scores added in item order; toScore(i) is the TO
// anchors' score at point i.
template <typename Real, typename ToScore>
inline Real ScoreSquaredDifferences(const RunState& state, Real A, Real K, const ToScore& toScore) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    const std::int32_t icc = state.spec.iccParameterCount;
    const bool graded = state.spec.responseModel == 'G';
    const ItemParameterTable& from = state.fromItems;
    Real f = Real(0);
    for (std::int32_t i = 0; i < pointBound; ++i) {
        const Real theta = state.grid.point[i];
        Real fromScore = Real(0);
        for (std::int32_t j = 0; j < itemBound; ++j) {
            if (state.fromAnchors.isAnchor[j] == 0) {
                continue;
            }
            if (!graded) {
                fromScore = fromScore + CarriedBoundary(from, j, 1, theta, A, K, icc);
                continue;
            }
            const std::int32_t m = CategoryLoopBound(from.categoryCount[j]);
            AddGradedScore(m, [&](std::int32_t k) { return CarriedBoundary(from, j, k, theta, A, K, icc); },
                           fromScore);
        }
        AddSquaredDifference(toScore(i), fromScore, f);
    }
    return f;
}

// The FROM anchors of one nominal evaluation in order, with their category terms
// on the TO metric laid end to end: anchor n is item index item[n], and its
// categoryBound[n] categories follow those of the anchors before it.
template <typename Real>
struct NominalAnchorTerms {
    std::int32_t anchorCount = 0;
    std::int32_t termCount = 0;
    std::int32_t item[MAX_ITEMS];
    std::int32_t categoryBound[MAX_ITEMS];
    Real slope[MAX_ITEMS * MAX_CATEGORIES];
    Real intercept[MAX_ITEMS * MAX_CATEGORIES];
};

// Lays out anchors (Out): the FROM anchors among the first itemBound items and
// their category terms s = a_h/A and c_h - s*K, which depend on the item and
// (A, K) alone, not on theta.
template <typename Real>
inline void CollectNominalAnchors(const RunState& state, std::int32_t itemBound, Real A, Real K,
                                  NominalAnchorTerms<Real>& anchors) {
    anchors.anchorCount = 0;
    anchors.termCount = 0;
    for (std::int32_t j = 0; j < itemBound; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) {
            continue;
        }
        const std::int32_t categoryBound = CategoryLoopBound(state.fromItems.categoryCount[j]);
        anchors.item[anchors.anchorCount] = j;
        anchors.categoryBound[anchors.anchorCount] = categoryBound;
        ++anchors.anchorCount;
        for (std::int32_t h = 0; h < categoryBound; ++h) {
            const Real slope = state.fromItems.nominalSlope[j][h];
            const Real intercept = state.fromItems.location[j][h];
            NominalTermsOnTo(slope, intercept, A, K, anchors.slope[anchors.termCount],
                             anchors.intercept[anchors.termCount]);
            ++anchors.termCount;
        }
    }
}

// The exponentials (Out, laid out as the terms) of every category of every
// anchor at theta: e^(z_h), z_h = s*theta + (c_h - s*K) clamped to the nominal
// exponent limit.
//
// Subtle: all exponentials of a point are made in one loop, four to a pass, and
// only then divided by their item's sum. The calls then follow each other
// without the divisions and the criterion's running sums between them, which
// costs less, and the loop's speed depends less on where the linker puts it.
template <typename Real>
inline void NominalExponentials(const NominalAnchorTerms<Real>& anchors, Real theta, Real exponential[]) {
#pragma GCC unroll 4
    for (std::int32_t n = 0; n < anchors.termCount; ++n) {
        exponential[n] = NominalExponential(anchors.slope[n] * theta + anchors.intercept[n]);
    }
}

// Nominal: the sum over points, FROM anchors and the FROM item's categories of
// (P_TO(paired item, h) - P*_FROM(h))^2; toCurve(i, j) is the TO row compared
// with FROM anchor index j at point i.
template <typename Real, typename ToCurve>
inline Real NominalSquaredDifferences(const RunState& state, Real A, Real K, const ToCurve& toCurve) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    NominalAnchorTerms<Real> anchors;
    CollectNominalAnchors(state, itemBound, A, K, anchors);
    Real exponential[MAX_ITEMS * MAX_CATEGORIES];
    Real probability[MAX_CATEGORIES];
    Real f = Real(0);
    for (std::int32_t i = 0; i < pointBound; ++i) {
        NominalExponentials(anchors, static_cast<Real>(state.grid.point[i]), exponential);
        const Real* e = exponential;
        for (std::int32_t n = 0; n < anchors.anchorCount; ++n) {
            const std::int32_t categoryBound = anchors.categoryBound[n];
            const Real* to = toCurve(i, anchors.item[n]);
            DivideBySum(e, categoryBound, probability);
            for (std::int32_t h = 0; h < categoryBound; ++h) {
                AddSquaredDifference(to[h], probability[h], f);
            }
            e = e + categoryBound;
        }
    }
    return f;
}
