// The Newton step of each leave-one-out criterion at one point, from a single
// pass over the pairs: where the jackknife's minimisations start.
#include <cmath>

#include "linking/mixed_link.h"
#include "models/category_slopes.h"

namespace {

// A point's sums over its residuals r and their derivatives r', r'' in the
// argument (sum r^2 is not needed: only the derivatives are).
struct Sums {
    double residualSlope = 0.0, slopeSquares = 0.0, residualCurvature = 0.0;
};

// The derivatives of one criterion in A and K, accumulated.
struct Derivatives {
    double gA = 0.0, gK = 0.0, hAA = 0.0, hAK = 0.0, hKK = 0.0;
};

// Point i's sums of each pair (Out: own) and of every pair with the anchors in
// no pair (Out: all): HB each pair's own sums; SL r_j, s'_j, s''_j.
void PointSums(const PreparedLink& link, const LinkDirection& direction, CurveCriterion method, std::int32_t i,
               double arg, std::vector<double>& p, std::vector<double>& dp, std::vector<double>& d2p,
               std::vector<Sums>& own, Sums& all) {
    const std::size_t n = static_cast<std::size_t>(link.pairCount);
    const std::size_t points = direction.theta.size();
    // SL: the anchors in no pair are in every leave-one-out score difference.
    all = Sums{};
    if (method == CurveCriterion::StockingLord) {
        double score = 0.0;
        AddUnpairedScores(direction, arg, p.data(), dp.data(), d2p.data(), score, all.slopeSquares,
                          all.residualCurvature);
        all.residualSlope = direction.fixedUnpaired[static_cast<std::size_t>(i)] - score;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const std::int32_t m = link.categories[j];
        CategoryCurvatures((*direction.moving)[j], arg, p.data(), dp.data(), d2p.data());
        Sums& sums = own[j];
        sums = Sums{};
        if (method == CurveCriterion::StockingLord) {
            // r_j = E_fixed,j - E_j; its slope and curvature are those
            // of -E_j, kept here as E_j's (the signs meet in pairs).
            double score = 0.0;
            for (std::int32_t h = 1; h < m; ++h) {
                score += h * p[h];
                sums.slopeSquares += h * dp[h];        // s'_j
                sums.residualCurvature += h * d2p[h];  // s''_j
            }
            sums.residualSlope = direction.fixedScore[j * points + static_cast<std::size_t>(i)] - score;   // r_j
        } else {
            const double* fixed = &direction.fixedProbability[static_cast<std::size_t>(link.offset[j]) * points +
                                                              static_cast<std::size_t>(i) * m];
            for (std::int32_t h = 0; h < m; ++h) {
                const double r = fixed[h] - p[h];
                sums.residualSlope += r * dp[h];
                sums.slopeSquares += dp[h] * dp[h];
                sums.residualCurvature += r * d2p[h];
            }
        }
        all.residualSlope += sums.residualSlope;
        all.slopeSquares += sums.slopeSquares;
        all.residualCurvature += sums.residualCurvature;
    }
}

// Adds point i's terms of each criterion without pair j to its derivatives
// (In/Out: part[j]).
void AddLeaveOutTerms(CurveCriterion method, const std::vector<Sums>& own, const Sums& all, double weight,
                      const PointArgument<double>& x, std::vector<Derivatives>& part) {
    const double twiceWeighted = 2.0 * weight;
    for (std::size_t j = 0; j < own.size(); ++j) {
        // The point's sums without pair j.
        double residualSlope, slopeSquares, residualCurvature;
        if (method == CurveCriterion::StockingLord) {
            const double r = all.residualSlope - own[j].residualSlope;
            const double slope = all.slopeSquares - own[j].slopeSquares;
            const double curvature = all.residualCurvature - own[j].residualCurvature;
            residualSlope = r * slope;
            slopeSquares = slope * slope;
            residualCurvature = r * curvature;
        } else {
            residualSlope = all.residualSlope - own[j].residualSlope;
            slopeSquares = all.slopeSquares - own[j].slopeSquares;
            residualCurvature = all.residualCurvature - own[j].residualCurvature;
        }
        const double first = twiceWeighted * residualSlope;
        const double second = twiceWeighted * (slopeSquares - residualCurvature);
        Derivatives& d = part[j];
        d.gA -= first * x.A;
        d.gK -= first * x.K;
        d.hAA += second * x.A * x.A - first * x.AA;
        d.hAK += second * x.A * x.K - first * x.AK;
        d.hKK += second * x.K * x.K;
    }
}

// Each criterion's Newton step (Out) from its derivatives; 0 where its Hessian
// is not positive definite or the step would take A to 0 or below.
void NewtonSteps(const PreparedLink& link, double A, const std::vector<Derivatives>& total,
                 std::vector<double>& stepA, std::vector<double>& stepK) {
    stepA.assign(total.size(), 0.0);
    stepK.assign(total.size(), 0.0);
    for (std::size_t j = 0; j < total.size(); ++j) {
        const Derivatives& d = total[j];
        if (link.fixA) {
            if (d.hKK > 0.0) stepK[j] = -d.gK / d.hKK;
            continue;
        }
        const double det = d.hAA * d.hKK - d.hAK * d.hAK;
        if (!(d.hAA > 0.0) || !(d.hKK > 0.0) || !(det > 1e-14 * d.hAA * d.hKK)) continue;
        const double sA = -(d.hKK * d.gA - d.hAK * d.gK) / det;
        const double sK = -(-d.hAK * d.gA + d.hAA * d.gK) / det;
        if (std::isfinite(sA) && std::isfinite(sK) && A + sA > 0.0) {
            stepA[j] = sA;
            stepK[j] = sK;
        }
    }
}

}  // namespace

void LeaveOutNewtonSteps(const PreparedLink& link, CurveCriterion method, double A, double K,
                         std::vector<double>& stepA, std::vector<double>& stepK) {
    const std::size_t n = static_cast<std::size_t>(link.pairCount);
    std::vector<Derivatives> total(n);
    std::vector<double> p(static_cast<std::size_t>(link.largestCategoryCount));
    std::vector<double> dp(p.size()), d2p(p.size());
    std::vector<Sums> own(n);
    for (const LinkDirection& direction : link.directions) {
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        std::vector<Derivatives> part(n);
        for (std::int32_t i = 0; i < points; ++i) {
            const PointArgument<double> x = PointArgumentAt(direction, i, A, K);
            Sums all;
            PointSums(link, direction, method, i, x.arg, p, dp, d2p, own, all);
            AddLeaveOutTerms(method, own, all, direction.weight[i], x, part);
        }
        for (std::size_t j = 0; j < n; ++j) {
            const double divisor = CriterionDivisor(link, direction, method, link.categoryTotal - link.categories[j]);
            total[j].gA += part[j].gA / divisor;
            total[j].gK += part[j].gK / divisor;
            total[j].hAA += part[j].hAA / divisor;
            total[j].hAK += part[j].hAK / divisor;
            total[j].hKK += part[j].hKK / divisor;
        }
    }
    NewtonSteps(link, A, total, stepA, stepK);
}
