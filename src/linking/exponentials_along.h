// The exponentials of an item's category probabilities at every ability point
// of a criterion, for any number type. Where the points are evenly spaced
// (theta_i = first + i step + residual_i, the residuals of the points' own
// rounding), each exponent is a line in theta, so that its exponential
// advances from point to point by one multiplication, restarted from a direct
// exponential every PROGRESSION_RESTART points, and each point's residual
// enters by the cubic of e^x about 0; elsewhere each point takes its own
// exponentials (ItemExponentials).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mathlib/exponential.h"
#include "models/mixed_items.h"

// Fewer points than this are taken point by point.
constexpr std::int32_t PROGRESSION_MIN_POINTS = 4;
// A direct exponential every this many points: the product of the ratios
// errs by at most about this many roundings (below 4e-15 relative).
constexpr std::int32_t PROGRESSION_RESTART = 16;
// A stretch whose exponents pass this at either end is taken point by point,
// so that no product overflows or underflows where a direct exponential would not.
constexpr double PROGRESSION_EXPONENT_REACH = 600.0;
// An exponent whose line in theta reaches beyond this over the points (its
// slope times the largest |theta| or the points' span) sends the item point by
// point: the line's rounding, and the ratios' over a stretch, stay below 1e-14
// of the exponential.
constexpr double PROGRESSION_SLOPE_REACH = 64.0;
// An exponent's residual part up to this is taken by the cubic of e^x, whose
// error is then below 5e-18 relative; a larger one sends the item point by point.
constexpr double PROGRESSION_RESIDUAL_REACH = 1e-4;

// Ability points as a progression: even when there are at least
// PROGRESSION_MIN_POINTS finite points.
struct PointProgression {
    bool even = false;
    double first = 0.0;
    double step = 0.0;
    double largestResidual = 0.0;
    std::vector<double> residual;
};

inline PointProgression ProgressionOf(const std::vector<double>& theta) {
    PointProgression points;
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    if (n < PROGRESSION_MIN_POINTS) return points;
    points.first = theta.front();
    points.step = (theta.back() - theta.front()) / (n - 1);
    points.even = std::isfinite(points.first) && std::isfinite(points.step);
    points.residual.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 0; i < n && points.even; ++i) {
        const double residual = theta[i] - (points.first + i * points.step);
        points.residual[static_cast<std::size_t>(i)] = residual;
        points.largestResidual = std::max(points.largestResidual, std::fabs(residual));
        points.even = std::isfinite(residual);
    }
    return points;
}

// Item's exponents as lines in its argument x, z_h = s_h x + t_h (Out: s, t,
// ExponentialCount values): dichotomous and GRM -D a and D a b_h; GPCM and PCM
// h D a and -D a (b_1 + ... + b_h); NRM a_h and c_h.
template <class Real, class Item>
void ExponentLines(const Item& item, Real* s, Real* t) {
    const std::int32_t count = ExponentialCount(item);
    const Real Da = static_cast<Real>(item.D) * static_cast<Real>(item.a);
    Real locations = Real(0);
    for (std::int32_t h = 0; h < count; ++h) {
        if (item.model == ItemModel::NRM) {
            s[h] = static_cast<Real>(item.slopes[h]);
            t[h] = static_cast<Real>(item.intercepts[h]);
        } else if (DividesByTotal(item.model)) {
            if (h > 0) locations += static_cast<Real>(item.b[h - 1]);
            s[h] = static_cast<Real>(h) * Da;
            t[h] = -Da * locations;
        } else {
            s[h] = -Da;
            t[h] = Da * static_cast<Real>(item.b[h]);
        }
    }
}

// The exponents of a stretch of the points from `first` to `last` (Out:
// base, relative to their largest at first where relative), from the lines
// slope theta + intercept; false where some exponent passes the reach at
// either end.
template <class Real>
bool StretchExponents(std::int32_t count, const Real* slope, const Real* intercept, bool relative, Real first,
                      Real last, Real* base) {
    const Real reach = Real(PROGRESSION_EXPONENT_REACH);
    Real largest = Real(0);
    for (std::int32_t h = 0; h < count; ++h) {
        base[h] = slope[h] * first + intercept[h];
        if (relative && (h == 0 || base[h] > largest)) largest = base[h];
    }
    bool within = true;
    for (std::int32_t h = 0; h < count; ++h) {
        const Real atFirst = base[h] - largest;
        const Real atLast = slope[h] * last + intercept[h] - largest;
        within = within && atFirst <= reach && -atFirst <= reach && atLast <= reach && -atLast <= reach;
        base[h] = atFirst;
    }
    return within;
}

// The exponentials at points start to end - 1 of a stretch (Out: e rows),
// from those at its start (base, advanced in place by ratio a point), each
// point's residual by the cubic of e^x where the points have residuals (a
// residual of 0 gives a factor of exactly 1, without a branch a point).
template <class Real>
void AdvanceStretch(const PointProgression& points, std::int32_t start, std::int32_t end, std::int32_t count,
                    const Real* slope, const Real* ratio, Real* base, Real* e) {
    const Real sixth = Real(1.0 / 6.0);
    const bool residuals = points.largestResidual > 0.0;
    if (count == 1) {
        // One exponential a point (a dichotomous item): kept in registers.
        Real along = base[0];
        const Real by = ratio[0];
        const Real slopeOne = slope[0];
        for (std::int32_t i = start; i < end; ++i) {
            if (residuals) {
                const Real x = slopeOne * Real(points.residual[static_cast<std::size_t>(i)]);
                e[i] = along * (Real(1) + x * (Real(1) + x * (Real(0.5) + x * sixth)));
            } else {
                e[i] = along;
            }
            along *= by;
        }
        return;
    }
    for (std::int32_t i = start; i < end; ++i) {
        Real* out = e + static_cast<std::size_t>(i) * count;
        const Real residual = Real(points.residual[static_cast<std::size_t>(i)]);
        for (std::int32_t h = 0; h < count; ++h) {
            if (residuals) {
                const Real x = slope[h] * residual;
                out[h] = base[h] * (Real(1) + x * (Real(1) + x * (Real(0.5) + x * sixth)));
            } else {
                out[h] = base[h];
            }
            base[h] *= ratio[h];
        }
    }
}

// The exponentials of item at every point i (Out: e[i * ExponentialCount + h]),
// its argument at point i arg[i] = alpha theta_i + beta: along the progression
// where the points are even, else ItemExponentials(item, arg[i]). A
// divide-by-total item's exponentials along the progression are relative to
// the largest exponent at the start of each stretch, not at each point (its
// probabilities are the same). work holds 4 ExponentialCount values.
template <class Real, class Item>
void ExponentialsAlong(const Item& item, const PointProgression& points, const Real* arg, std::int32_t n,
                       Real alpha, Real beta, Real* e, Real* work) {
    const std::int32_t count = ExponentialCount(item);
    const auto direct = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i < to; ++i) ItemExponentials(item, arg[i], e + static_cast<std::size_t>(i) * count);
    };
    if (!points.even || count == 0) return direct(0, n);
    Real* slope = work;             // in theta
    Real* intercept = slope + count;
    Real* base = intercept + count;
    Real* ratio = base + count;
    ExponentLines(item, slope, intercept);
    const double last = points.first + (n - 1) * points.step;
    const double extent = std::max({std::fabs(points.first), std::fabs(last), std::fabs(last - points.first)});
    const Real slopeLimit = Real(std::min(PROGRESSION_SLOPE_REACH / extent,
                                          points.largestResidual > 0.0 ? PROGRESSION_RESIDUAL_REACH / points.largestResidual
                                                                       : HUGE_VAL));
    for (std::int32_t h = 0; h < count; ++h) {
        intercept[h] = slope[h] * beta + intercept[h];
        slope[h] = slope[h] * alpha;
        if (!(slope[h] <= slopeLimit && -slope[h] <= slopeLimit)) return direct(0, n);
        ratio[h] = Exponential(slope[h] * Real(points.step));
    }
    for (std::int32_t start = 0; start < n; start += PROGRESSION_RESTART) {
        const std::int32_t end = std::min(start + PROGRESSION_RESTART, n);
        const Real first = Real(points.first + start * points.step);
        const Real atEnd = Real(points.first + (end - 1) * points.step);
        if (!StretchExponents(count, slope, intercept, DividesByTotal(item.model), first, atEnd, base)) {
            direct(start, end);
            continue;
        }
        for (std::int32_t h = 0; h < count; ++h) base[h] = Exponential(base[h]);
        AdvanceStretch(points, start, end, count, slope, ratio, base, e);
    }
}
