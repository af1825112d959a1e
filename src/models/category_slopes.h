// The category probabilities of a mixed-format item with their first
// derivatives in theta, for any number type; the probabilities are
// CategoryProbabilities' own, the derivatives follow from them.
#pragma once

#include <cmath>
#include <cstdint>

#include "mathlib/exponential.h"
#include "models/mixed_items.h"

// p (Out) as CategoryProbabilities gives them and dp (Out) their derivatives in
// theta, categories 0 ... m - 1:
//   dichotomous: dP_1 = D a L P_0 with L the logistic, dP_0 = -dP_1;
//   GRM: dP_h = dP*_h - dP*_{h+1}, dP*_h = D a P*_h (1 - P*_h), P*_h = P_h + ... + P_{m-1};
//   GPCM, PCM, NRM: dP_h = P_h (z'_h - sum_k P_k z'_k), z'_h = h D a (GPCM, PCM)
//   or a_h (NRM).
// A dichotomous item of slope Da (D times a), difficulty b and lower asymptote
// c: CategoryProbabilities' curve, with its logistic L kept for the derivative
// D a L (1 - c)(1 - L) = D a L P_0.
template <class Real>
void DichotomousSlopes(Real Da, Real b, Real c, Real theta, Real* p, Real* dp) {
    const Real logistic = Real(1) / (Real(1) + Exponential(-Da * (theta - b)));
    p[1] = c + (Real(1) - c) * logistic;
    p[0] = Real(1) - p[1];
    dp[1] = Da * logistic * p[0];
    dp[0] = -dp[1];
}

template <class Real, class Item>
void CategorySlopes(const Item& item, Real theta, Real* p, Real* dp) {
    const Real Da = static_cast<Real>(item.D) * static_cast<Real>(item.a);
    if (IsDichotomous(item.model)) {
        DichotomousSlopes(Da, static_cast<Real>(item.b[0]), static_cast<Real>(item.c), theta, p, dp);
        return;
    }
    CategoryProbabilities(item, theta, p);
    const std::int32_t m = CategoryCount(item);
    switch (item.model) {
        case ItemModel::OnePL:
        case ItemModel::TwoPL:
        case ItemModel::ThreePL:
            return;
        case ItemModel::GRM: {
            // 1 - P*_h as the sum of the categories below h, P*_h as the sum of
            // those from h up, so that neither is a difference near 1.
            Real below = Real(0);
            for (std::int32_t h = 0; h < m; ++h) {
                dp[h] = below;
                below += p[h];
            }
            Real above = Real(0);
            Real aboveSlope = Real(0);
            for (std::int32_t h = m - 1; h >= 0; --h) {
                const Real cumulative = above + p[h];
                const Real slope = h == 0 ? Real(0) : Da * cumulative * dp[h];
                dp[h] = slope - aboveSlope;
                above = cumulative;
                aboveSlope = slope;
            }
            return;
        }
        case ItemModel::GPCM:
        case ItemModel::PCM:
        case ItemModel::NRM: {
            Real meanSlope = Real(0);
            for (std::int32_t h = 0; h < m; ++h) {
                const Real z = item.model == ItemModel::NRM ? static_cast<Real>(item.slopes[h]) : static_cast<Real>(h) * Da;
                meanSlope += p[h] * z;
            }
            for (std::int32_t h = 0; h < m; ++h) {
                const Real z = item.model == ItemModel::NRM ? static_cast<Real>(item.slopes[h]) : static_cast<Real>(h) * Da;
                dp[h] = p[h] * (z - meanSlope);
            }
            return;
        }
    }
}

// p, dp as CategorySlopes gives them and d2p (Out) the second derivatives in
// theta, categories 0 ... m - 1:
//   dichotomous: d2P_1 = D a dP_1 (1 - 2 L), d2P_0 = -d2P_1;
//   GRM: d2P_h = d2P*_h - d2P*_{h+1}, d2P*_h = D a dP*_h ((1 - P*_h) - P*_h);
//   GPCM, PCM, NRM: d2P_h = P_h ((z'_h - zbar)^2 - sum_k P_k (z'_k - zbar)^2),
//   zbar = sum_k P_k z'_k.
template <class Real>
void DichotomousCurvaturesFrom(Real Da, Real c, Real e, Real* p, Real* dp, Real* d2p) {
    const Real logistic = DichotomousFromExponential(c, e, p);
    dp[1] = Da * logistic * p[0];
    dp[0] = -dp[1];
    d2p[1] = Da * dp[1] * (Real(1) - Real(2) * logistic);
    d2p[0] = -d2p[1];
}

template <class Real>
void DichotomousCurvatures(Real Da, Real b, Real c, Real theta, Real* p, Real* dp, Real* d2p) {
    DichotomousCurvaturesFrom(Da, c, Exponential(-Da * (theta - b)), p, dp, d2p);
}

// The first two derivatives (Out: dp[k], d2p[k]) of a divide-by-total item's
// categories p[k] at `points` points side by side, each point's operations in
// the order of one point alone (the points' chains of additions overlap):
//   dP_h = P_h (z'_h - zbar), d2P_h = P_h ((z'_h - zbar)^2 - sum_k P_k (z'_k - zbar)^2),
//   zbar = sum_k P_k z'_k, z'_h = h D a (GPCM, PCM) or a_h (NRM).
template <class Real, std::int32_t points, class Item>
void DivideByTotalDerivatives(const Item& item, Real Da, Real* const* p, Real* const* dp, Real* const* d2p) {
    const std::int32_t m = CategoryCount(item);
    const auto z = [&](std::int32_t h) {
        return item.model == ItemModel::NRM ? static_cast<Real>(item.slopes[h]) : static_cast<Real>(h) * Da;
    };
    Real meanSlope[points], spread[points];
    for (std::int32_t k = 0; k < points; ++k) meanSlope[k] = spread[k] = Real(0);
    for (std::int32_t h = 0; h < m; ++h) {
        const Real slope = z(h);
        for (std::int32_t k = 0; k < points; ++k) meanSlope[k] += p[k][h] * slope;
    }
    for (std::int32_t h = 0; h < m; ++h) {
        const Real slope = z(h);
        for (std::int32_t k = 0; k < points; ++k) {
            const Real deviation = slope - meanSlope[k];
            dp[k][h] = p[k][h] * deviation;
            spread[k] += dp[k][h] * deviation;
        }
    }
    for (std::int32_t h = 0; h < m; ++h) {
        const Real slope = z(h);
        for (std::int32_t k = 0; k < points; ++k) {
            const Real deviation = slope - meanSlope[k];
            d2p[k][h] = p[k][h] * (deviation * deviation - spread[k]);
        }
    }
}

// p, dp, d2p as CategoryCurvatures gives them, from item's exponentials e
// (ItemExponentials', or any multiple of a divide-by-total item's); Da is D a.
// e may be p.
template <class Real, class Item>
void CurvaturesFromExponentials(const Item& item, Real Da, const Real* e, Real* p, Real* dp, Real* d2p) {
    if (IsDichotomous(item.model)) {
        DichotomousCurvaturesFrom(Da, static_cast<Real>(item.c), e[0], p, dp, d2p);
        return;
    }
    ProbabilitiesFromExponentials(item, e, p);
    const std::int32_t m = CategoryCount(item);
    if (item.model == ItemModel::GRM) {
        // As CategorySlopes: 1 - P*_h and P*_h as sums of categories.
        Real below = Real(0);
        for (std::int32_t h = 0; h < m; ++h) {
            dp[h] = below;
            below += p[h];
        }
        Real above = Real(0);
        Real aboveSlope = Real(0);
        Real aboveCurvature = Real(0);
        for (std::int32_t h = m - 1; h >= 0; --h) {
            const Real cumulative = above + p[h];
            const Real complement = dp[h];
            const Real slope = h == 0 ? Real(0) : Da * cumulative * complement;
            const Real curvature = h == 0 ? Real(0) : Da * slope * (complement - cumulative);
            dp[h] = slope - aboveSlope;
            d2p[h] = curvature - aboveCurvature;
            above = cumulative;
            aboveSlope = slope;
            aboveCurvature = curvature;
        }
        return;
    }
    DivideByTotalDerivatives<Real, 1>(item, Da, &p, &dp, &d2p);
}

template <class Real, class Item>
void CategoryCurvatures(const Item& item, Real theta, Real* p, Real* dp, Real* d2p) {
    const Real Da = static_cast<Real>(item.D) * static_cast<Real>(item.a);
    if (IsDichotomous(item.model)) {
        DichotomousCurvatures(Da, static_cast<Real>(item.b[0]), static_cast<Real>(item.c), theta, p, dp, d2p);
        return;
    }
    ItemExponentials(item, theta, p);
    CurvaturesFromExponentials(item, Da, p, p, dp, d2p);
}
