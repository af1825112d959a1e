// Each leave-one-out minimum of the jackknife from one model of the criterion
// with every pair. At each point of each direction the criterion's part is a
// function of the moving items' argument alone (Stocking-Lord: the moving
// anchors' total expected score; Haebara: the sum of the squared category
// differences); it is expanded to the fourth order about its argument at the
// minimum with every pair, the third and fourth derivatives from differences
// of the analytic second. Without pair p, that expansion less pair p's own
// part, evaluated exactly, is minimised by Newton's method: one pass over the
// pair's item a step instead of one over every item. A pair whose minimum
// moves some argument beyond MODEL_REACH of the expansion, or whose Newton
// steps do not converge, is minimised on the exact criterion.
#include <algorithm>
#include <cmath>
#include <limits>

#include "linking/mixed_link.h"
#include "models/category_slopes.h"

namespace {

// The step of the argument for the differences of the second derivative.
constexpr double DIFFERENCE_STEP = 1e-4;
// The expansion's error grows as the fifth power of the argument's move: within
// this reach it is below the criterion's rounding at the leave-one-out minimum.
constexpr double MODEL_REACH = 0.02;
constexpr std::int32_t MODEL_STEP_LIMIT = 30;
// Newton's steps on the expansion end as the engine's do: one within rounding
// of the coefficients, or a small one that no longer shrinks.
constexpr double STEP_AT_ROUNDING = 1e-12;
constexpr double ROUNDING_FLOOR_STEP = 1e-8;
constexpr double ROUNDING_FLOOR_RATIO = 0.5;

// The part of one point as a function of the argument: its value and first
// two derivatives.
struct Part {
    double v = 0.0, d1 = 0.0, d2 = 0.0;
};

// The argument of point theta at (A, K) with its derivatives in A and K.
struct Argument {
    double arg, A, K, AA, AK;
};
Argument ArgumentAt(const LinkDirection& direction, double theta, double A, double K) {
    if (direction.ontoFrom) return {A * theta + K, theta, 1.0, 0.0, 0.0};
    const double arg = (theta - K) / A;
    const double argA = -arg / A;
    return {arg, argA, -1.0 / A, -2.0 * argA / A, 1.0 / (A * A)};
}

class LeaveOutModel {
public:
    LeaveOutModel(const PreparedLink& link, CurveCriterion method, double A, double K)
        : link_(link), method_(method), width_(static_cast<std::size_t>(link.largestCategoryCount)),
          p_(width_), dp_(width_), d2p_(width_) {
        for (const LinkDirection& direction : link.directions) {
            const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
            std::vector<Expansion> expansions(static_cast<std::size_t>(points));
            for (std::int32_t i = 0; i < points; ++i) {
                Expansion& e = expansions[static_cast<std::size_t>(i)];
                e.arg0 = ArgumentAt(direction, direction.theta[i], A, K).arg;
                const Part at = Whole(direction, i, e.arg0);
                const double below = Whole(direction, i, e.arg0 - DIFFERENCE_STEP).d2;
                const double above = Whole(direction, i, e.arg0 + DIFFERENCE_STEP).d2;
                e.c[0] = at.v;
                e.c[1] = at.d1;
                e.c[2] = at.d2;
                e.c[3] = (above - below) / (2.0 * DIFFERENCE_STEP);
                e.c[4] = (above - 2.0 * at.d2 + below) / (DIFFERENCE_STEP * DIFFERENCE_STEP);
                e.fixed = direction.fixedUnpaired[static_cast<std::size_t>(i)];
                for (std::int32_t j = 0; j < link.pairCount; ++j) {
                    e.fixed += direction.fixedScore[static_cast<std::size_t>(j) * points + i];
                }
            }
            expansions_.push_back(std::move(expansions));
        }
    }

    // The minimum without pair p from (startA, startK), or false where the
    // expansion cannot be trusted there.
    bool Minimise(std::int32_t p, double startA, double startK, double& A, double& K) {
        A = link_.fixA ? link_.heldA : startA;
        K = startK;
        double last = std::numeric_limits<double>::infinity();
        for (std::int32_t step = 0; step < MODEL_STEP_LIMIT; ++step) {
            double g[2], h[3];
            if (!Derivatives(p, A, K, g, h)) return false;
            double sA = 0.0, sK = 0.0;
            if (link_.fixA) {
                if (!(h[2] > 0.0)) return false;
                sK = -g[1] / h[2];
            } else {
                const double det = h[0] * h[2] - h[1] * h[1];
                if (!(h[0] > 0.0) || !(h[2] > 0.0) || !(det > 1e-14 * h[0] * h[2])) return false;
                sA = -(h[2] * g[0] - h[1] * g[1]) / det;
                sK = -(-h[1] * g[0] + h[0] * g[1]) / det;
            }
            if (!std::isfinite(sA) || !std::isfinite(sK) || !(A + sA > 0.0)) return false;
            A += sA;
            K += sK;
            const double size = std::max(std::fabs(sA) / std::max(1.0, std::fabs(A)),
                                         std::fabs(sK) / std::max(1.0, std::fabs(K)));
            if (size <= STEP_AT_ROUNDING || (size <= ROUNDING_FLOOR_STEP && size >= ROUNDING_FLOOR_RATIO * last)) {
                return true;
            }
            last = size;
        }
        return false;
    }

private:
    struct Expansion {
        double arg0 = 0.0;
        double c[5] = {};     // the part and its first four derivatives at arg0
        double fixed = 0.0;   // Stocking-Lord: the fixed anchors' total expected score
    };

    // Pair j's own part at the argument: SL its moving item's expected score,
    // HB its squared category differences at point i.
    Part Own(const LinkDirection& direction, std::int32_t j, std::int32_t i, double arg) {
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        const std::int32_t m = link_.categories[j];
        CategoryCurvatures((*direction.moving)[j], arg, p_.data(), dp_.data(), d2p_.data());
        Part part;
        if (method_ == CurveCriterion::StockingLord) {
            for (std::int32_t k = 1; k < m; ++k) {
                part.v += k * p_[k];
                part.d1 += k * dp_[k];
                part.d2 += k * d2p_[k];
            }
            return part;
        }
        const double* fixed = &direction.fixedProbability[static_cast<std::size_t>(link_.offset[j]) * points +
                                                          static_cast<std::size_t>(i) * m];
        for (std::int32_t k = 0; k < m; ++k) {
            const double r = fixed[k] - p_[k];
            part.v += r * r;
            part.d1 -= 2.0 * r * dp_[k];
            part.d2 += 2.0 * (dp_[k] * dp_[k] - r * d2p_[k]);
        }
        return part;
    }

    // The whole moving side's part at point i: SL the total expected score
    // (the anchors in no pair too), HB the sum over the pairs.
    Part Whole(const LinkDirection& direction, std::int32_t i, double arg) {
        Part whole;
        if (method_ == CurveCriterion::StockingLord) {
            AddUnpairedScores(direction, arg, p_.data(), dp_.data(), d2p_.data(), whole.v, whole.d1, whole.d2);
        }
        for (std::int32_t j = 0; j < link_.pairCount; ++j) {
            const Part own = Own(direction, j, i, arg);
            whole.v += own.v;
            whole.d1 += own.d1;
            whole.d2 += own.d2;
        }
        return whole;
    }

    // The gradient g and Hessian h (AA, AK, KK) of the criterion without pair
    // p at (A, K) from the expansion; false beyond its reach.
    bool Derivatives(std::int32_t p, double A, double K, double* g, double* h) {
        g[0] = g[1] = h[0] = h[1] = h[2] = 0.0;
        for (std::size_t d = 0; d < link_.directions.size(); ++d) {
            const LinkDirection& direction = link_.directions[d];
            const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
            double gA = 0.0, gK = 0.0, hAA = 0.0, hAK = 0.0, hKK = 0.0;
            for (std::int32_t i = 0; i < points; ++i) {
                const Expansion& e = expansions_[d][static_cast<std::size_t>(i)];
                const Argument x = ArgumentAt(direction, direction.theta[i], A, K);
                const double t = x.arg - e.arg0;
                if (!(std::fabs(t) <= MODEL_REACH)) return false;
                const double* c = e.c;
                const double d1 = c[1] + t * (c[2] + t * (c[3] / 2.0 + t * c[4] / 6.0));
                const double d2 = c[2] + t * (c[3] + t * c[4] / 2.0);
                const Part own = Own(direction, p, i, x.arg);
                const double w = direction.weight[i];
                double f1, f2;
                if (method_ == CurveCriterion::StockingLord) {
                    const double v = c[0] + t * (c[1] + t * (c[2] / 2.0 + t * (c[3] / 6.0 + t * c[4] / 24.0)));
                    const double fixedScore = e.fixed - direction.fixedScore[static_cast<std::size_t>(p) * points + i];
                    const double r = fixedScore - (v - own.v);
                    const double s1 = d1 - own.d1;
                    const double s2 = d2 - own.d2;
                    f1 = -2.0 * w * r * s1;
                    f2 = 2.0 * w * (s1 * s1 - r * s2);
                } else {
                    f1 = w * (d1 - own.d1);
                    f2 = w * (d2 - own.d2);
                }
                gA += f1 * x.A;
                gK += f1 * x.K;
                hAA += f2 * x.A * x.A + f1 * x.AA;
                hAK += f2 * x.A * x.K + f1 * x.AK;
                hKK += f2 * x.K * x.K;
            }
            const double divisor = CriterionDivisor(link_, direction, method_, link_.categoryTotal - link_.categories[p]);
            g[0] += gA / divisor;
            g[1] += gK / divisor;
            h[0] += hAA / divisor;
            h[1] += hAK / divisor;
            h[2] += hKK / divisor;
        }
        return std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(h[0]) && std::isfinite(h[1]) &&
               std::isfinite(h[2]);
    }

    const PreparedLink& link_;
    CurveCriterion method_;
    std::size_t width_;
    std::vector<double> p_, dp_, d2p_;
    std::vector<std::vector<Expansion>> expansions_;   // per direction and point
};

}  // namespace

std::int64_t LeaveOutMinima(const PreparedLink& link, CurveCriterion method, double A, double K,
                            const std::vector<double>& stepA, const std::vector<double>& stepK,
                            std::vector<MixedMinimum>& minima) {
    LeaveOutModel model(link, method, A, K);
    std::int64_t evaluations = 3;   // the expansion: the whole moving side at three arguments a point
    minima.assign(static_cast<std::size_t>(link.pairCount), MixedMinimum{});
    for (std::int32_t p = 0; p < link.pairCount; ++p) {
        MixedMinimum& minimum = minima[static_cast<std::size_t>(p)];
        const double startA = A + stepA[static_cast<std::size_t>(p)];
        const double startK = K + stepK[static_cast<std::size_t>(p)];
        if (model.Minimise(p, startA, startK, minimum.A, minimum.K)) {
            minimum.converged = true;
            continue;
        }
        minimum = MinimiseMixed(link, method, p, startA, startK, false);
        evaluations += minimum.evaluations;
    }
    return evaluations;
}
