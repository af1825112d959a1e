// Items of a mixed-format test as a link file gives them: each item under its
// own response model and scaling constant D, in double precision. Categories
// are scored 0 ... m - 1 (a dichotomous item: 0 wrong, 1 right).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mathlib/exponential.h"

#include "models/item_model.h"

struct MixedItem {
    std::string id;
    ItemModel model = ItemModel::TwoPL;
    double D = 1.0;                  // scaling constant (not used by NRM)
    double a = 1.0;                  // slope: dichotomous, GRM, GPCM, PCM (1PL and PCM: common or 1)
    std::vector<double> b;           // dichotomous: {b}; GRM: m - 1 increasing boundaries; GPCM, PCM: m - 1 steps
    double c = 0.0;                  // lower asymptote (3PL)
    std::vector<double> slopes;      // NRM: a_1 ... a_m
    std::vector<double> intercepts;  // NRM: c_1 ... c_m
};

// An item's model and parameters on any number type: a MixedItem whose
// parameters are functions of other numbers (a common-scale item's of the
// coefficients that carry its forms' items, say). The formulas below take
// either.
template <class Number>
struct ItemOf {
    ItemModel model = ItemModel::TwoPL;
    Number D = Number(1);
    Number a = Number(1);
    std::vector<Number> b;
    Number c = Number(0);
    std::vector<Number> slopes;
    std::vector<Number> intercepts;
};

// The number of categories m of an item (2 for a dichotomous item).
template <class Item>
std::int32_t CategoryCount(const Item& item) {
    switch (item.model) {
        case ItemModel::OnePL:
        case ItemModel::TwoPL:
        case ItemModel::ThreePL: return 2;
        case ItemModel::NRM: return static_cast<std::int32_t>(item.slopes.size());
        default: return static_cast<std::int32_t>(item.b.size()) + 1;
    }
}

inline bool IsDichotomous(ItemModel model) {
    return model == ItemModel::OnePL || model == ItemModel::TwoPL || model == ItemModel::ThreePL;
}

inline bool DividesByTotal(ItemModel model) {
    return model == ItemModel::GPCM || model == ItemModel::PCM || model == ItemModel::NRM;
}

// The number of exponentials an item's category probabilities take: one per
// logistic (a dichotomous item's one, a GRM item's m - 1 boundaries), one per
// category of a divide-by-total item (GPCM, PCM, NRM).
template <class Item>
std::int32_t ExponentialCount(const Item& item) {
    return DividesByTotal(item.model) ? CategoryCount(item) : std::max(CategoryCount(item) - 1, 0);
}

// The exponentials of item's category probabilities at theta (Out: e, of
// ExponentialCount values):
//   dichotomous, GRM: e_h = exp(-D a (theta - b_h)), the logistic 1 / (1 + e_h);
//   GPCM, PCM: e_h = exp(sum over v <= h of D a (theta - b_v) - largest);
//   NRM: e_h = exp(a_h theta + c_h - largest).
// The exponents of the divide-by-total models are taken relative to their
// largest, so that no exponential overflows.
template <class Real, class Item>
void ItemExponentials(const Item& item, Real theta, Real* e) {
    const std::int32_t m = CategoryCount(item);
    const Real D = static_cast<Real>(item.D);
    const Real a = static_cast<Real>(item.a);
    if (!DividesByTotal(item.model)) {
        for (std::int32_t h = 0; h + 1 < m; ++h) e[h] = Exponential(-D * a * (theta - static_cast<Real>(item.b[h])));
        return;
    }
    Real largest = Real(0);
    Real sum = Real(0);
    for (std::int32_t h = 0; h < m; ++h) {
        if (item.model == ItemModel::NRM) {
            e[h] = static_cast<Real>(item.slopes[h]) * theta + static_cast<Real>(item.intercepts[h]);
        } else {
            if (h > 0) sum += D * a * (theta - static_cast<Real>(item.b[h - 1]));
            e[h] = sum;
        }
        if (h == 0 || e[h] > largest) largest = e[h];
    }
    for (std::int32_t h = 0; h < m; ++h) e[h] = Exponential(e[h] - largest);
}

// A dichotomous item's probabilities P_0, P_1 from its exponential e and
// lower asymptote c (Out: p); returns the logistic 1 / (1 + e).
template <class Real>
Real DichotomousFromExponential(Real c, Real e, Real* p) {
    const Real logistic = Real(1) / (Real(1) + e);
    p[1] = c + (Real(1) - c) * logistic;
    p[0] = Real(1) - p[1];
    return logistic;
}

// A divide-by-total item's m categories P_h = e_h / sum_k e_k at `points`
// points side by side (Out: p[k], which may be e[k]), each point's operations in
// the order of one point alone (the points' sums overlap).
template <class Real, std::int32_t points>
void DivideByTotalProbabilities(std::int32_t m, const Real* const* e, Real* const* p) {
    Real total[points];
    for (std::int32_t k = 0; k < points; ++k) total[k] = Real(0);
    for (std::int32_t h = 0; h < m; ++h) {
        for (std::int32_t k = 0; k < points; ++k) {
            p[k][h] = e[k][h];
            total[k] += p[k][h];
        }
    }
    for (std::int32_t h = 0; h < m; ++h) {
        for (std::int32_t k = 0; k < points; ++k) p[k][h] /= total[k];
    }
}

// The category probabilities P_0 ... P_{m-1} of item from its exponentials e
// (ItemExponentials', or any multiple of a divide-by-total item's), into p
// (which may be e):
//   dichotomous: P_1 = c + (1 - c) / (1 + e_0), P_0 = 1 - P_1;
//   GRM: P*_h = 1 / (1 + e_{h-1}), P_h = P*_h - P*_{h+1};
//   GPCM, PCM, NRM: P_h = e_h / sum_k e_k.
template <class Real, class Item>
void ProbabilitiesFromExponentials(const Item& item, const Real* e, Real* p) {
    const std::int32_t m = CategoryCount(item);
    switch (item.model) {
        case ItemModel::OnePL:
        case ItemModel::TwoPL:
        case ItemModel::ThreePL:
            DichotomousFromExponential(static_cast<Real>(item.c), e[0], p);
            return;
        case ItemModel::GRM: {
            Real above = Real(1);   // P*_0
            for (std::int32_t h = 0; h < m; ++h) {
                const Real next = h + 1 < m ? Real(1) / (Real(1) + e[h]) : Real(0);
                p[h] = above - next;
                above = next;
            }
            return;
        }
        case ItemModel::GPCM:
        case ItemModel::PCM:
        case ItemModel::NRM:
            DivideByTotalProbabilities<Real, 1>(m, &e, &p);
            return;
    }
}

// The category probabilities P_0 ... P_{m-1} of item at theta, into p.
template <class Real, class Item>
void CategoryProbabilities(const Item& item, Real theta, Real* p) {
    ItemExponentials(item, theta, p);
    ProbabilitiesFromExponentials(item, p, p);
}

// The parameters of item carried onto the other scale by theta* = A theta + K
// (Out: carried, of item's model and sizes): a* = a / A, every b, boundary
// and step A b + K, c unchanged; NRM a*_h = a_h / A, c*_h = c_h - a_h K / A.
template <class Item, class Number, class Carried>
void CarryParameters(const Item& item, Number A, Number K, Carried& carried) {
    carried.model = item.model;
    carried.D = item.D;
    carried.c = item.c;
    carried.a = item.a / A;
    carried.b.resize(item.b.size());
    for (std::size_t k = 0; k < item.b.size(); ++k) carried.b[k] = A * item.b[k] + K;
    carried.slopes.resize(item.slopes.size());
    carried.intercepts.resize(item.slopes.size());
    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
        carried.slopes[h] = item.slopes[h] / A;
        carried.intercepts[h] = item.intercepts[h] - item.slopes[h] * K / A;
    }
}

// The item carried onto the other scale by theta* = A theta + K.
inline MixedItem CarriedOnto(const MixedItem& item, double A, double K) {
    MixedItem carried = item;
    CarryParameters(item, A, K, carried);
    return carried;
}
