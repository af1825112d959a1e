// One direction of a link's criterion at (A, K), item by item along its
// points: each moving item's exponentials along the points
// (linking/exponentials_along.h), its categories from them at each point, and
// each point's sums over the items kept in the items' order, so that a point
// sums the same terms in the same order whatever way the exponentials were
// taken. The criterion (link_criterion.cpp) and the jackknife's expansion
// (leave_out_minima.cpp) are made of these sums. For the value alone, the
// pairs' probabilities may be given on both sides instead (PairValuesOn: the
// joint criterion of many forms on jets).
#pragma once

#include <cstdint>
#include <vector>

#include "linking/exponentials_along.h"
#include "linking/mixed_link.h"
#include "models/category_slopes.h"

// One direction's evaluation: the argument at every point, one item's
// exponentials along the points, one point's categories with their first two
// derivatives in the argument, and four sums a point over the items:
// Stocking-Lord the moving score, its first and second derivatives and the
// fixed score; Haebara the squared residuals r^2, r r', r'^2 and r r'' (the
// residuals fall as the argument's items rise).
// A divide-by-total item's categories are formed for this many points side by side.
constexpr std::int32_t SIDE_BY_SIDE = 2;

template <class Real, bool withDerivatives>
class DirectionSums {
public:
    DirectionSums(const DirectionSums&) = delete;   // it points into its own store
    DirectionSums& operator=(const DirectionSums&) = delete;
    // values (when not null, without derivatives): the pairs' probabilities
    // given on both sides, direction d's in place of the prepared ones.
    DirectionSums(const PreparedLink& link, const LinkDirection& direction, CurveCriterion method, Real A, Real K,
                  const PairValuesOn<Real>* values = nullptr, std::size_t d = 0)
        : link_(link), direction_(direction), method_(method), values_(values), d_(d),
          points_(static_cast<std::int32_t>(direction.theta.size())),
          width_(static_cast<std::size_t>(link.largestCategoryCount)),
          store_(static_cast<std::size_t>(points_) * (width_ + 5) + (3 * SIDE_BY_SIDE + 4) * width_, Real(0)) {
        Real* at = store_.data();
        arg_ = at;
        for (std::size_t k = 0; k < 4; ++k) sums_[k] = at + (k + 1) * static_cast<std::size_t>(points_);
        e_ = at + 5 * static_cast<std::size_t>(points_);
        p_ = e_ + static_cast<std::size_t>(points_) * width_;   // SIDE_BY_SIDE points' rows of each
        dp_ = p_ + SIDE_BY_SIDE * width_;
        d2p_ = dp_ + SIDE_BY_SIDE * width_;
        work_ = d2p_ + SIDE_BY_SIDE * width_;
        for (std::int32_t i = 0; i < points_; ++i) arg_[i] = PointArgumentAt(direction, i, A, K).arg;
        alpha_ = direction.ontoFrom ? A : Real(1) / A;
        beta_ = direction.ontoFrom ? K : -K / A;
        if (method == CurveCriterion::StockingLord) {
            for (std::int32_t i = 0; i < points_; ++i) {
                sums_[3][i] = static_cast<Real>(direction.fixedUnpaired[static_cast<std::size_t>(i)]);
            }
        }
    }

    // Adds a moving anchor in no pair (Stocking-Lord).
    void AddUnpaired(const MixedItem& item) {
        AddScore(item, static_cast<Real>(item.D) * static_cast<Real>(item.a), CategoryCount(item), -1);
    }

    // Adds pair j.
    void AddPair(std::int32_t j) {
        const MixedItem& item = (*direction_.moving)[static_cast<std::size_t>(j)];
        const Real Da = static_cast<Real>(link_.movingSlope[direction_.ontoFrom ? 1 : 0][static_cast<std::size_t>(j)]);
        const std::int32_t m = link_.categories[static_cast<std::size_t>(j)];
        if (method_ == CurveCriterion::StockingLord) {
            const auto addFixed = [&](const auto* fixed) {
                for (std::int32_t i = 0; i < points_; ++i) sums_[3][i] += static_cast<Real>(fixed[i]);
            };
            const std::size_t row = static_cast<std::size_t>(j) * points_;
            if (values_ != nullptr) {
                addFixed(&values_->fixedScore[d_][row]);
            } else {
                addFixed(&direction_.fixedScore[row]);
            }
            AddScore(item, Da, m, j);
            return;
        }
        if (m == 2) {
            AddSquares<2>(item, Da, j, m);   // a constant count: the loop is written out
        } else {
            AddSquares<0>(item, Da, j, m);
        }
    }

    // The moving items' argument at point i.
    Real Arg(std::int32_t i) const { return arg_[i]; }
    // Sum k (0 to 3, in the order above) at point i.
    Real Sum(std::size_t k, std::int32_t i) const { return sums_[k][i]; }

    // Point i's r^2, r r', r'^2 and r r'' (Out: s).
    void PointSums(std::int32_t i, Real* s) const {
        if (method_ == CurveCriterion::Haebara) {
            for (std::size_t k = 0; k < 4; ++k) s[k] = sums_[k][i];
            return;
        }
        const Real r = sums_[3][i] - sums_[0][i];
        s[0] = r * r;
        s[1] = r * sums_[1][i];
        s[2] = sums_[1][i] * sums_[1][i];
        s[3] = r * sums_[2][i];
    }

private:
    // f(i, p, dp, d2p) at every point i with the item's categories there and,
    // withDerivatives, their first two derivatives in the argument; pair j's
    // given probabilities where they are given (j -1: an anchor in no pair).
    template <class F>
    void ForEachPoint(const MixedItem& item, Real Da, std::int32_t j, F&& f) {
        if (values_ != nullptr && j >= 0) {
            const std::size_t m = static_cast<std::size_t>(link_.categories[static_cast<std::size_t>(j)]);
            const Real* rows = &values_->movingProbability[d_][static_cast<std::size_t>(link_.offset[j]) * points_];
            for (std::int32_t i = 0; i < points_; ++i) f(i, rows + static_cast<std::size_t>(i) * m, nullptr, nullptr);
            return;
        }
        ExponentialsAlong(item, direction_.progression, arg_, points_, alpha_, beta_, e_, work_);
        if (IsDichotomous(item.model)) {
            const Real c = static_cast<Real>(item.c);
            Real p[2], dp[2], d2p[2];
            for (std::int32_t i = 0; i < points_; ++i) {
                if constexpr (withDerivatives) {
                    DichotomousCurvaturesFrom(Da, c, e_[i], p, dp, d2p);
                } else {
                    DichotomousFromExponential(c, e_[i], p);
                }
                f(i, p, dp, d2p);
            }
            return;
        }
        const std::size_t count = static_cast<std::size_t>(ExponentialCount(item));
        std::int32_t i = 0;
        if (withDerivatives && DividesByTotal(item.model)) {
            // SIDE_BY_SIDE points at a time, each as alone (CurvaturesFromExponentials).
            const Real* e[SIDE_BY_SIDE];
            Real *p[SIDE_BY_SIDE], *dp[SIDE_BY_SIDE], *d2p[SIDE_BY_SIDE];
            for (std::int32_t k = 0; k < SIDE_BY_SIDE; ++k) {
                p[k] = p_ + k * width_;
                dp[k] = dp_ + k * width_;
                d2p[k] = d2p_ + k * width_;
            }
            for (; i + SIDE_BY_SIDE <= points_; i += SIDE_BY_SIDE) {
                for (std::int32_t k = 0; k < SIDE_BY_SIDE; ++k) e[k] = e_ + static_cast<std::size_t>(i + k) * count;
                DivideByTotalProbabilities<Real, SIDE_BY_SIDE>(CategoryCount(item), e, p);
                DivideByTotalDerivatives<Real, SIDE_BY_SIDE>(item, Da, p, dp, d2p);
                for (std::int32_t k = 0; k < SIDE_BY_SIDE; ++k) f(i + k, p[k], dp[k], d2p[k]);
            }
        }
        for (; i < points_; ++i) {
            const Real* e = e_ + static_cast<std::size_t>(i) * count;
            if constexpr (withDerivatives) {
                CurvaturesFromExponentials(item, Da, e, p_, dp_, d2p_);
            } else {
                ProbabilitiesFromExponentials(item, e, p_);
            }
            f(i, p_, dp_, d2p_);
        }
    }

    // Adds pair j's squared residuals over its m categories (count: m, where
    // not 0) at every point.
    template <std::int32_t count>
    void AddSquares(const MixedItem& item, Real Da, std::int32_t j, std::int32_t m) {
        const std::size_t rows = static_cast<std::size_t>(link_.offset[j]) * points_;
        if (values_ != nullptr) {
            AddSquaresAgainst<count>(item, Da, j, m, &values_->fixedProbability[d_][rows]);
        } else {
            AddSquaresAgainst<count>(item, Da, j, m, &direction_.fixedProbability[rows]);
        }
    }

    // AddSquares against the fixed items' probabilities fixedRows (pair j's
    // rows, prepared or given).
    template <std::int32_t count, class Fixed>
    void AddSquaresAgainst(const MixedItem& item, Real Da, std::int32_t j, std::int32_t m, const Fixed* fixedRows) {
        ForEachPoint(item, Da, j, [&](std::int32_t i, const Real* p, const Real* dp, const Real* d2p) {
            const Fixed* fixed = fixedRows + static_cast<std::size_t>(i) * m;
            Real squares = sums_[0][i], residualSlope = sums_[1][i], slopeSquares = sums_[2][i],
                 residualCurvature = sums_[3][i];
            for (std::int32_t h = 0; h < (count > 0 ? count : m); ++h) {
                const Real r = static_cast<Real>(fixed[h]) - p[h];
                squares += r * r;
                if constexpr (withDerivatives) {
                    residualSlope += r * dp[h];
                    slopeSquares += dp[h] * dp[h];
                    residualCurvature += r * d2p[h];
                }
            }
            sums_[0][i] = squares;
            if constexpr (withDerivatives) {
                sums_[1][i] = residualSlope;
                sums_[2][i] = slopeSquares;
                sums_[3][i] = residualCurvature;
            }
        });
    }

    // Adds the item's expected score over its first m categories, scored 0 to
    // m - 1, with its derivatives (pair j's; -1: an anchor in no pair).
    void AddScore(const MixedItem& item, Real Da, std::int32_t m, std::int32_t j) {
        if (m == 2) {
            // An item of two categories scores its P_1 (1 P_1 is P_1 itself).
            ForEachPoint(item, Da, j, [&](std::int32_t i, const Real* p, const Real* dp, const Real* d2p) {
                sums_[0][i] += p[1];
                if constexpr (withDerivatives) {
                    sums_[1][i] += dp[1];
                    sums_[2][i] += d2p[1];
                }
            });
            return;
        }
        ForEachPoint(item, Da, j, [&](std::int32_t i, const Real* p, const Real* dp, const Real* d2p) {
            Real score = sums_[0][i], slope = sums_[1][i], curvature = sums_[2][i];
            for (std::int32_t h = 1; h < m; ++h) {
                score += static_cast<Real>(h) * p[h];
                if constexpr (withDerivatives) {
                    slope += static_cast<Real>(h) * dp[h];
                    curvature += static_cast<Real>(h) * d2p[h];
                }
            }
            sums_[0][i] = score;
            if constexpr (withDerivatives) {
                sums_[1][i] = slope;
                sums_[2][i] = curvature;
            }
        });
    }

    const PreparedLink& link_;
    const LinkDirection& direction_;
    CurveCriterion method_;
    const PairValuesOn<Real>* values_;
    std::size_t d_;
    std::int32_t points_;
    std::size_t width_;
    std::vector<Real> store_;
    Real* arg_;
    Real* sums_[4];
    Real* e_;
    Real* p_;
    Real* dp_;
    Real* d2p_;
    Real* work_;
    Real alpha_ = Real(1), beta_ = Real(0);
};

