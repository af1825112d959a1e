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

#include "linking/direction_sums.h"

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

class LeaveOutModel {
public:
    LeaveOutModel(const PreparedLink& link, CurveCriterion method, double A, double K) : link_(link), method_(method) {
        for (const LinkDirection& direction : link.directions) {
            const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
            // The whole moving side at the argument of the minimum and
            // DIFFERENCE_STEP either side of it (K moved so that every point's
            // argument moves by the step).
            const double shift = direction.ontoFrom ? DIFFERENCE_STEP : -A * DIFFERENCE_STEP;
            Sums at(link, direction, method, A, K), below(link, direction, method, A, K - shift),
                above(link, direction, method, A, K + shift);
            for (Sums* sums : {&at, &below, &above}) AddWhole(direction, *sums);
            std::vector<Expansion> expansions(static_cast<std::size_t>(points));
            for (std::int32_t i = 0; i < points; ++i) {
                Expansion& e = expansions[static_cast<std::size_t>(i)];
                e.arg0 = at.Arg(i);
                const Part middle = PartAt(at, i);
                const double low = PartAt(below, i).d2;
                const double high = PartAt(above, i).d2;
                const double stepBelow = e.arg0 - below.Arg(i);
                const double stepAbove = above.Arg(i) - e.arg0;
                e.c[0] = middle.v;
                e.c[1] = middle.d1;
                e.c[2] = middle.d2;
                e.c[3] = (high - low) / (stepAbove + stepBelow);
                e.c[4] = 2.0 * ((high - middle.d2) / stepAbove - (middle.d2 - low) / stepBelow) / (stepAbove + stepBelow);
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

    using Sums = DirectionSums<double, true>;

    // The part of point i as a function of the argument from a direction's
    // sums: SL the moving score, HB the sum of the squared differences.
    Part PartAt(const Sums& sums, std::int32_t i) const {
        if (method_ == CurveCriterion::StockingLord) return {sums.Sum(0, i), sums.Sum(1, i), sums.Sum(2, i)};
        return {sums.Sum(0, i), -2.0 * sums.Sum(1, i), 2.0 * (sums.Sum(2, i) - sums.Sum(3, i))};
    }

    // Adds the whole moving side to sums: SL the anchors in no pair too.
    void AddWhole(const LinkDirection& direction, Sums& sums) const {
        if (method_ == CurveCriterion::StockingLord) {
            for (const MixedItem& item : *direction.movingUnpaired) sums.AddUnpaired(item);
        }
        for (std::int32_t j = 0; j < link_.pairCount; ++j) sums.AddPair(j);
    }

    // The gradient g and Hessian h (AA, AK, KK) of the criterion without pair
    // p at (A, K) from the expansion; false beyond its reach.
    bool Derivatives(std::int32_t p, double A, double K, double* g, double* h) {
        g[0] = g[1] = h[0] = h[1] = h[2] = 0.0;
        for (std::size_t d = 0; d < link_.directions.size(); ++d) {
            const LinkDirection& direction = link_.directions[d];
            const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
            double gA = 0.0, gK = 0.0, hAA = 0.0, hAK = 0.0, hKK = 0.0;
            // Pair p's own part at every point.
            Sums ownSums(link_, direction, method_, A, K);
            ownSums.AddPair(p);
            for (std::int32_t i = 0; i < points; ++i) {
                const Expansion& e = expansions_[d][static_cast<std::size_t>(i)];
                const PointArgument<double> x = PointArgumentAt(direction, i, A, K);
                const double t = x.arg - e.arg0;
                if (!(std::fabs(t) <= MODEL_REACH)) return false;
                const double* c = e.c;
                const double d1 = c[1] + t * (c[2] + t * (c[3] / 2.0 + t * c[4] / 6.0));
                const double d2 = c[2] + t * (c[3] + t * c[4] / 2.0);
                const Part own = PartAt(ownSums, i);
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
