// The criterion's gradient in (A, K) taken again with one anchor changed, at
// the cost of that anchor's item alone: the other pairs' parts are kept from
// one pass at the point. On dual numbers this gives the gradient's derivative
// in each item parameter from the items' own formulas, where the delta method
// needs it.
#include <algorithm>

#include "mathlib/dual_number.h"
#include "linking/mixed_link.h"
#include "models/category_slopes.h"

namespace {

// The expected score sum over h of h p_h of categories 0 ... m - 1.
template <class Real, class Value>
Real ScoreOf(const Value* p, std::int32_t m) {
    Real score = Real(0);
    for (std::int32_t h = 1; h < m; ++h) score += static_cast<Real>(h) * static_cast<Real>(p[h]);
    return score;
}

// A point's part of the gradient (In/Out: dA, dK) from its sum of residuals
// times their slopes in the argument: d(r^2)/dA = -2 r r' u_A, and so for K.
template <class Real>
void AddPointGradient(double weight, const Real& residualSlope, double argA, double argK, Real& dA, Real& dK) {
    const Real twiceWeighted = static_cast<Real>(2.0 * weight);
    dA -= twiceWeighted * residualSlope * static_cast<Real>(argA);
    dK -= twiceWeighted * residualSlope * static_cast<Real>(argK);
}

}  // namespace

void PrepareGradientParts(const PreparedLink& link, CurveCriterion method, double A, double K,
                          LinkGradientParts& parts) {
    parts = LinkGradientParts{};
    parts.method = method;
    parts.A = A;
    parts.K = K;
    const std::size_t pairs = static_cast<std::size_t>(link.pairCount);
    if (method == CurveCriterion::Haebara) parts.pairGradient.assign(2 * pairs, 0.0);
    const std::size_t width = static_cast<std::size_t>(link.largestCategoryCount);
    std::vector<double> p(width), dp(width), d2p(width);
    for (const LinkDirection& direction : link.directions) {
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        LinkGradientParts::Direction& at = parts.directions.emplace_back();
        at.arg.resize(static_cast<std::size_t>(points));
        at.argA.resize(at.arg.size());
        at.argK.resize(at.arg.size());
        at.probability.assign(static_cast<std::size_t>(link.categoryTotal) * points, 0.0);
        at.slope.assign(at.probability.size(), 0.0);
        if (method == CurveCriterion::StockingLord) {
            at.residual.assign(at.arg.size(), 0.0);
            at.scoreSlope.assign(at.arg.size(), 0.0);
        }
        std::vector<double> part(parts.pairGradient.size(), 0.0);
        for (std::int32_t i = 0; i < points; ++i) {
            const PointArgument<double> x = PointArgumentAt(direction, i, A, K);
            const double arg = x.arg, argA = x.A, argK = x.K;
            at.arg[i] = arg;
            at.argA[i] = argA;
            at.argK[i] = argK;
            double fixedScore = direction.fixedUnpaired[static_cast<std::size_t>(i)];
            double score = 0.0, scoreSlope = 0.0, scoreCurvature = 0.0;
            if (method == CurveCriterion::StockingLord) {
                AddUnpairedScores(direction, arg, p.data(), dp.data(), d2p.data(), score, scoreSlope, scoreCurvature);
            }
            for (std::int32_t j = 0; j < link.pairCount; ++j) {
                const std::int32_t m = link.categories[j];
                const std::size_t place =
                    static_cast<std::size_t>(link.offset[j]) * points + static_cast<std::size_t>(i) * m;
                CategorySlopes((*direction.moving)[j], arg, p.data(), dp.data());
                std::copy(p.begin(), p.begin() + m, at.probability.begin() + static_cast<std::ptrdiff_t>(place));
                std::copy(dp.begin(), dp.begin() + m, at.slope.begin() + static_cast<std::ptrdiff_t>(place));
                if (method == CurveCriterion::StockingLord) {
                    fixedScore += direction.fixedScore[static_cast<std::size_t>(j) * points + i];
                    score += ScoreOf<double>(p.data(), m);
                    scoreSlope += ScoreOf<double>(dp.data(), m);
                } else {
                    const double* fixed = &direction.fixedProbability[place];
                    double residualSlope = 0.0;
                    for (std::int32_t h = 0; h < m; ++h) residualSlope += (fixed[h] - p[h]) * dp[h];
                    const std::size_t entry = 2 * static_cast<std::size_t>(j);
                    AddPointGradient(direction.weight[i], residualSlope, argA, argK, part[entry], part[entry + 1]);
                }
            }
            if (method == CurveCriterion::StockingLord) {
                at.residual[i] = fixedScore - score;
                at.scoreSlope[i] = scoreSlope;
            }
        }
        const double divisor = CriterionDivisor(link, direction, method, link.categoryTotal);
        for (std::size_t k = 0; k < part.size(); ++k) parts.pairGradient[k] += part[k] / divisor;
    }
    for (std::size_t j = 0; j < pairs && method == CurveCriterion::Haebara; ++j) {
        parts.gradient[0] += parts.pairGradient[2 * j];
        parts.gradient[1] += parts.pairGradient[2 * j + 1];
    }
}

template <class Item, class Real>
void GradientWithPairItem(const PreparedLink& link, const LinkGradientParts& parts, std::int32_t side,
                          std::int32_t pair, const Item& item, Real* gradient) {
    gradient[0] = gradient[1] = Real(0);
    const std::int32_t m = link.categories[pair];
    const std::int32_t compared = std::min(m, CategoryCount(item));
    const std::size_t width = static_cast<std::size_t>(std::max(link.largestCategoryCount, CategoryCount(item)));
    std::vector<Real> scratch(3 * width);
    Real* p = scratch.data();
    Real* dp = p + width;
    Real* q = dp + width;
    for (std::size_t d = 0; d < link.directions.size(); ++d) {
        const LinkDirection& direction = link.directions[d];
        const LinkGradientParts::Direction& at = parts.directions[d];
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        // The FROM anchors move onto the TO scale, the TO anchors onto the FROM
        // scale; elsewhere item is held at the fixed points.
        const bool moves = (side == 0) != direction.ontoFrom;
        Real dA = Real(0), dK = Real(0);
        for (std::int32_t i = 0; i < points; ++i) {
            const std::size_t place =
                static_cast<std::size_t>(link.offset[pair]) * points + static_cast<std::size_t>(i) * m;
            const double* movingAt = &at.probability[place];
            const double* movingSlope = &at.slope[place];
            const double* fixedAt = &direction.fixedProbability[place];
            if (moves) {
                CategorySlopes(item, static_cast<Real>(at.arg[i]), p, dp);
                for (std::int32_t h = 0; h < m; ++h) q[h] = static_cast<Real>(fixedAt[h]);
            } else {
                for (std::int32_t h = 0; h < m; ++h) {
                    p[h] = static_cast<Real>(movingAt[h]);
                    dp[h] = static_cast<Real>(movingSlope[h]);
                }
                // As many of item's categories are compared as the moving item
                // has, those it lacks with 0.
                if (compared > 0) CategoryProbabilities(item, static_cast<Real>(direction.theta[i]), q);
                for (std::int32_t h = compared; h < m; ++h) q[h] = Real(0);
            }
            Real residualSlope = Real(0);
            if (parts.method == CurveCriterion::StockingLord) {
                // The point's score difference and slope without the pair's own
                // terms as prepared, with them as item makes them.
                const double ownResidual =
                    direction.fixedScore[static_cast<std::size_t>(pair) * points + i] - ScoreOf<double>(movingAt, m);
                const double ownSlope = ScoreOf<double>(movingSlope, m);
                const Real r =
                    static_cast<Real>(at.residual[i] - ownResidual) + (ScoreOf<Real>(q, m) - ScoreOf<Real>(p, m));
                const Real slope = static_cast<Real>(at.scoreSlope[i] - ownSlope) + ScoreOf<Real>(dp, m);
                residualSlope = r * slope;
            } else {
                for (std::int32_t h = 0; h < m; ++h) residualSlope += (q[h] - p[h]) * dp[h];
            }
            AddPointGradient(direction.weight[i], residualSlope, at.argA[i], at.argK[i], dA, dK);
        }
        const Real divisor = static_cast<Real>(CriterionDivisor(link, direction, parts.method, link.categoryTotal));
        gradient[0] += dA / divisor;
        gradient[1] += dK / divisor;
    }
    if (parts.method == CurveCriterion::Haebara) {
        // The other pairs' parts as prepared.
        for (std::int32_t k = 0; k < 2; ++k) {
            const double others = parts.gradient[k] - parts.pairGradient[2 * static_cast<std::size_t>(pair) + k];
            gradient[k] += static_cast<Real>(others);
        }
    }
    if (link.fixA) gradient[0] = Real(0);
}

template void GradientWithPairItem<MixedItem, double>(const PreparedLink&, const LinkGradientParts&, std::int32_t,
                                                      std::int32_t, const MixedItem&, double*);
template void GradientWithPairItem<ItemOf<DualNumber>, DualNumber>(const PreparedLink&, const LinkGradientParts&,
                                                                   std::int32_t, std::int32_t,
                                                                   const ItemOf<DualNumber>&, DualNumber*);
