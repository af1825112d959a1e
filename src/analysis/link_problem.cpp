// The analysis's criteria in double precision: the problem built from a run, the
// evaluation of a criterion as terms in u = (theta - K)/A per point, and their
// combination into value, gradient and Hessian in (A, K).
#include "analysis/link_problem.h"

#include "analysis/link_analysis.h"

#include <algorithm>
#include <cmath>

#include "criterion/model_formulas.h"

namespace {

bool AllFinite(const double* values, std::int32_t count) {
    for (std::int32_t n = 0; n < count; ++n) {
        if (!std::isfinite(values[n])) {
            return false;
        }
    }
    return true;
}

LinkModel ModelOf(char responseModel) {
    if (responseModel == 'N') return LinkModel::Nominal;
    if (responseModel == 'G') return LinkModel::Graded;
    return LinkModel::Dichotomous;
}

// Anchor `item` (1-based) of a test table as the criterion uses it.
FromAnchor AnchorOf(const ItemParameterTable& table, std::int32_t item) {
    const std::int32_t j = item - 1;
    FromAnchor anchor;
    anchor.item = item;
    anchor.categoryCount = std::clamp(table.categoryCount[j], std::int32_t{0}, MAX_CATEGORIES);
    anchor.slope = table.slope[j];
    anchor.asymptote = table.asymptote[j];
    for (std::int32_t k = 0; k < MAX_CATEGORIES; ++k) {
        anchor.location[k] = table.location[j][k];
        anchor.nominalSlope[k] = table.nominalSlope[j][k];
    }
    return anchor;
}

// Whether the parameters the model uses of an anchor are finite numbers.
bool AnchorFinite(const FromAnchor& anchor, LinkModel model) {
    if (model == LinkModel::Nominal) {
        return AllFinite(anchor.location, anchor.categoryCount) && AllFinite(anchor.nominalSlope, anchor.categoryCount);
    }
    const std::int32_t boundaries = std::max(anchor.categoryCount - 1, std::int32_t{1});
    return std::isfinite(anchor.slope) && std::isfinite(anchor.asymptote) && AllFinite(anchor.location, boundaries);
}

// The curves of one item at one point in u: the logistic boundary curves (or
// the keyed response) and the nominal categories, each with its first two
// derivatives in u. slopeOnTo and locationOnTo are the item on the TO metric
// (the TO item itself: A = 1, K = 0), so that the values are the run's formulas.
struct ItemCurves {
    double p[MAX_CATEGORIES];
    double p1[MAX_CATEGORIES];
    double p2[MAX_CATEGORIES];
};

// dP/du and d2P/du2 (Out) of a logistic boundary from its value p: with L the
// curve before the asymptote, dP/du = a(1 - c)L(1 - L), d2P/du2 = a(1 - 2L) dP/du.
void BoundaryDerivatives(double p, double slope, double asymptote, std::int32_t iccParameterCount, double& p1,
                         double& p2) {
    const double c = iccParameterCount == 3 ? asymptote : 0.0;
    const double l = (p - c) / (1.0 - c);
    p1 = slope * (1.0 - c) * l * (1.0 - l);
    p2 = slope * (1.0 - 2.0 * l) * p1;
}

// The count of boundary curves of a dichotomous or graded item: max(m - 1, 1).
std::int32_t BoundaryCount(const FromAnchor& anchor) {
    return std::max(anchor.categoryCount - 1, std::int32_t{1});
}

// The expected score of a dichotomous or graded item from its boundary curves,
// with its derivatives in u (the score is 1 + the sum of the boundaries).
void ScoreFromBoundaries(const ItemCurves& curves, std::int32_t boundaries, std::int32_t m, bool graded,
                         double& score, double& score1, double& score2) {
    score = 0.0;
    if (!graded) {
        score = curves.p[0];
        score1 = curves.p1[0];
        score2 = curves.p2[0];
        return;
    }
    AddGradedScore(m, [&](std::int32_t k) { return curves.p[k - 1]; }, score);
    score1 = 0.0;
    score2 = 0.0;
    if (m == 1) {
        score1 = -curves.p1[0];
        score2 = -curves.p2[0];
        return;
    }
    for (std::int32_t k = 0; k < boundaries && m > 0; ++k) {
        score1 = score1 + curves.p1[k];
        score2 = score2 + curves.p2[k];
    }
}

// Graded category probabilities P*_(h-1) - P*_h (P*_0 = 1, P*_m = 0), in place
// of the boundary curves.
void CategoriesFromBoundaries(ItemCurves& curves, std::int32_t m) {
    double upper = 1.0, upper1 = 0.0, upper2 = 0.0;
    for (std::int32_t h = 0; h < m; ++h) {
        const bool last = h == m - 1;
        const double p = last ? 0.0 : curves.p[h];
        const double p1 = last ? 0.0 : curves.p1[h];
        const double p2 = last ? 0.0 : curves.p2[h];
        curves.p[h] = upper - p;
        curves.p1[h] = upper1 - p1;
        curves.p2[h] = upper2 - p2;
        upper = p;
        upper1 = p1;
        upper2 = p2;
    }
}

// Nominal categories from the exponentials e^(z_h); with the untransformed
// slopes a_h (z_h = a_h u + c_h), dP_h/du = P_h (a_h - abar) and d2P_h/du2 =
// P_h ((a_h - abar)^2 - var), abar and var the mean and variance of the slopes
// under P; without derivatives, the probabilities only.
void NominalCurves(const double* exponential, const double* slope, std::int32_t m, bool derivatives,
                   ItemCurves& curves) {
    DivideBySum(exponential, m, curves.p);
    if (!derivatives) return;
    double mean = 0.0, square = 0.0;
    for (std::int32_t h = 0; h < m; ++h) {
        mean += curves.p[h] * slope[h];
        square += curves.p[h] * slope[h] * slope[h];
    }
    const double variance = square - mean * mean;
    for (std::int32_t h = 0; h < m; ++h) {
        const double deviation = slope[h] - mean;
        curves.p1[h] = curves.p[h] * deviation;
        curves.p2[h] = curves.p[h] * (deviation * deviation - variance);
    }
}

// One item on the TO metric under (A, K).
struct ItemOnTo {
    double slope = 0.0;
    double location[MAX_CATEGORIES] = {};
    double nominalSlope[MAX_CATEGORIES] = {};
    double intercept[MAX_CATEGORIES] = {};
};

void CarryOnto(const FromAnchor& anchor, double A, double K, ItemOnTo& onTo) {
    onTo.slope = TransformedSlope(anchor.slope, A);
    for (std::int32_t k = 0; k < MAX_CATEGORIES; ++k) {
        onTo.location[k] = TransformedLocation(anchor.location[k], A, K);
        NominalTermsOnTo(anchor.nominalSlope[k], anchor.location[k], A, K, onTo.nominalSlope[k], onTo.intercept[k]);
    }
}

// Exponentials along evenly spaced points: a direct exponential every
// points.restart points and one multiplication by e^(slope*step) between.
// The residual factor e^(slope*residual) is the series 1 + e + e^2/2 + e^3/6,
// whose error is below 5e-18 up to this exponent.
constexpr double RESIDUAL_EXPONENT_LIMIT = 1e-4;
// Exponents this close to the model's limit are left to the direct formulas.
constexpr double EXPONENT_MARGIN = 1.0;

// e^(slope*theta_i + intercept) (Out: exponential[i * stride]) at every point,
// or false (nothing written) when the points are not evenly spaced, a residual
// is too large for the series, or an exponent comes within EXPONENT_MARGIN of
// limit.
bool ExponentialsAlong(const PointProgression& points, double slope, double intercept, double limit,
                       double* exponential, std::size_t stride) {
    const std::int32_t n = static_cast<std::int32_t>(points.residual.size());
    if (!points.even || !(std::fabs(slope) * points.largestResidual <= RESIDUAL_EXPONENT_LIMIT)) return false;
    const double zFirst = slope * points.first + intercept;
    const double zLast = slope * (points.first + (n - 1) * points.step) + intercept;
    if (!(std::fabs(zFirst) <= limit - EXPONENT_MARGIN) || !(std::fabs(zLast) <= limit - EXPONENT_MARGIN)) {
        return false;
    }
    const double ratio = std::exp(slope * points.step);
    const double* residual = points.residual.data();
    for (std::int32_t start = 0; start < n; start += points.restart) {
        const std::int32_t end = std::min(start + points.restart, n);
        double base = std::exp(slope * (points.first + start * points.step) + intercept);
        if (points.largestResidual == 0.0) {
            // Points exactly on the progression: the residual factor is exactly 1.
            exponential[start * stride] = base;
            for (std::int32_t i = start + 1; i < end; ++i) {
                base *= ratio;
                exponential[i * stride] = base;
            }
            continue;
        }
        for (std::int32_t i = start; i < end; ++i) {
            if (i > start) base *= ratio;
            const double e = slope * residual[i];
            exponential[i * stride] = base * (1.0 + e * (1.0 + e * (0.5 + e * (1.0 / 6.0))));
        }
    }
    return true;
}

// The exponentials e^(z_h) of every category of a nominal item on the TO
// metric at every point, z_h = s_h theta + c_h clamped to the exponent limit,
// point by point (Out: table[i * MAX_CATEGORIES + h], table resized to hold
// them). Returns the count of categories.
std::int32_t NominalExponentialTable(const FromAnchor& anchor, const ItemOnTo& onTo, const std::vector<double>& theta,
                                     const PointProgression& points, std::vector<double>& table) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    const std::int32_t m = anchor.categoryCount;
    table.resize(static_cast<std::size_t>(n) * MAX_CATEGORIES);
    for (std::int32_t h = 0; h < m; ++h) {
        double* column = &table[static_cast<std::size_t>(h)];
        if (ExponentialsAlong(points, onTo.nominalSlope[h], onTo.intercept[h], ModelLimits<double>::nominalExponent,
                              column, MAX_CATEGORIES)) {
            continue;
        }
        for (std::int32_t i = 0; i < n; ++i) {
            column[static_cast<std::size_t>(i) * MAX_CATEGORIES] =
                NominalExponential(onTo.nominalSlope[h] * theta[i] + onTo.intercept[h]);
        }
    }
    return m;
}

// Logistic boundary k of an item on the TO metric at every point (Out: p[i]):
// P = c + (1 - c)L with L = 1/(1 + e^z), z = -(theta - b*)a* = -(u - b)a, the
// asymptote applied as the run's curve applies it.
void BoundaryAlong(const FromAnchor& anchor, const ItemOnTo& onTo, std::int32_t k, std::int32_t iccParameterCount,
                   const std::vector<double>& theta, const PointProgression& points, double* p) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    // z = -(theta - b*)a* = -a* theta + a* b*.
    if (ExponentialsAlong(points, -onTo.slope, onTo.slope * onTo.location[k], ModelLimits<double>::logisticExponent,
                          p, 1)) {
        for (std::int32_t i = 0; i < n; ++i) p[i] = LogisticFromExponential(p[i], anchor.asymptote, iccParameterCount);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        p[i] = LogisticFromExponent(LogisticExponent(theta[i], onTo.slope, onTo.location[k]), anchor.asymptote,
                                    iccParameterCount);
    }
}

// The curves of one item at every point (curves[i]): its boundary curves
// (boundariesOnly, dichotomous and graded) or its curves in the criterion's
// form (keyed response, graded or nominal categories), as the model's formulas
// give them at each point, with their derivatives in u where asked for (else
// left as they were). scratch holds MAX_CATEGORIES values per point. Returns
// the count of curves.
std::int32_t CurvesAlong(LinkModel model, std::int32_t iccParameterCount, const FromAnchor& anchor,
                         const ItemOnTo& onTo, const std::vector<double>& theta, const PointProgression& points,
                         bool boundariesOnly, bool derivatives, std::vector<ItemCurves>& curves,
                         std::vector<double>& scratch) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    const std::int32_t m = anchor.categoryCount;
    curves.resize(n);
    scratch.resize(static_cast<std::size_t>(n) * MAX_CATEGORIES);
    if (model == LinkModel::Nominal) {
        NominalExponentialTable(anchor, onTo, theta, points, scratch);
        for (std::int32_t i = 0; i < n; ++i) {
            NominalCurves(&scratch[static_cast<std::size_t>(i) * MAX_CATEGORIES], anchor.nominalSlope, m, derivatives,
                          curves[i]);
        }
        return m;
    }
    const std::int32_t boundaries = BoundaryCount(anchor);
    double* p = scratch.data();
    for (std::int32_t k = 0; k < boundaries; ++k) {
        BoundaryAlong(anchor, onTo, k, iccParameterCount, theta, points, p);
        for (std::int32_t i = 0; i < n; ++i) {
            ItemCurves& at = curves[i];
            at.p[k] = p[i];
            if (derivatives) {
                BoundaryDerivatives(at.p[k], anchor.slope, anchor.asymptote, iccParameterCount, at.p1[k], at.p2[k]);
            }
        }
    }
    if (boundariesOnly) return boundaries;
    if (model == LinkModel::Dichotomous) return 1;
    for (std::int32_t i = 0; i < n; ++i) CategoriesFromBoundaries(curves[i], m);
    return m;
}

// Scratch space of the curves along the points.
struct CurveScratch {
    std::vector<ItemCurves> curves;
    std::vector<double> values;
};

// Adds the expected score of one dichotomous or graded item on the TO metric to
// t (In/Out) at every point, from its boundaries along the points (scratch
// holds them), with the same operations as ScoreFromBoundaries.
void AddScoreAlong(const FromAnchor& anchor, const ItemOnTo& onTo, bool graded, std::int32_t iccParameterCount,
                   const std::vector<double>& theta, const PointProgression& points, double* t,
                   std::vector<double>& scratch) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    const std::int32_t boundaries = BoundaryCount(anchor);
    scratch.resize(static_cast<std::size_t>(n) * MAX_CATEGORIES);
    for (std::int32_t k = 0; k < boundaries; ++k) {
        BoundaryAlong(anchor, onTo, k, iccParameterCount, theta, points, &scratch[static_cast<std::size_t>(k) * n]);
    }
    const double* p = scratch.data();
    if (!graded) {
        for (std::int32_t i = 0; i < n; ++i) t[i] += p[i];
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        double score = 0.0;
        AddGradedScore(anchor.categoryCount, [&](std::int32_t k) { return p[static_cast<std::size_t>(k - 1) * n + i]; },
                       score);
        t[i] += score;
    }
}

// The expected category number, categories scored 1 to m, of one nominal item
// on the TO metric added to score (In/Out) at every point: the sum of h e^(z_h)
// over the sum of the e^(z_h), one division a point. scratch holds the
// exponentials.
void AddExpectedCategoryAlong(const FromAnchor& anchor, const ItemOnTo& onTo, const std::vector<double>& theta,
                              const PointProgression& points, double* score, std::vector<double>& scratch) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    const std::int32_t m = NominalExponentialTable(anchor, onTo, theta, points, scratch);
    if (m == 0) return;
    for (std::int32_t i = 0; i < n; ++i) {
        const double* e = &scratch[static_cast<std::size_t>(i) * MAX_CATEGORIES];
        double sum = 0.0, weighted = 0.0, category = 0.0;
        for (std::int32_t h = 0; h < m; ++h) {
            category += 1.0;
            sum += e[h];
            weighted += category * e[h];
        }
        score[i] += weighted / sum;
    }
}

// Adds the expected scores of `anchors` under (A, K) and their first two
// derivatives in u at every point to t, t1, t2 (In/Out, one value a point),
// leaving out pair excludedPair; without t1 (null) the scores only. pairTerms
// (when not null) receives each paired anchor's own score and derivatives.
void AddScoresAlong(LinkModel model, std::int32_t iccParameterCount, const std::vector<FromAnchor>& anchors, double A,
                    double K, const std::vector<double>& theta, const PointProgression& points,
                    std::int32_t excludedPair, double* t, double* t1, double* t2, PairTerms* pairTerms,
                    CurveScratch& scratch) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    const bool graded = model == LinkModel::Graded;
    const bool derivatives = t1 != nullptr;
    for (const FromAnchor& anchor : anchors) {
        if (anchor.pair >= 0 && anchor.pair == excludedPair) continue;
        ItemOnTo onTo;
        CarryOnto(anchor, A, K, onTo);
        if (!derivatives) {
            AddScoreAlong(anchor, onTo, graded, iccParameterCount, theta, points, t, scratch.values);
            continue;
        }
        const std::int32_t boundaries = CurvesAlong(model, iccParameterCount, anchor, onTo, theta, points, true,
                                                    derivatives, scratch.curves, scratch.values);
        for (std::int32_t i = 0; i < n; ++i) {
            double score = 0.0, score1 = 0.0, score2 = 0.0;
            ScoreFromBoundaries(scratch.curves[i], boundaries, anchor.categoryCount, graded, score, score1, score2);
            t[i] += score;
            t1[i] += score1;
            t2[i] += score2;
            if (pairTerms != nullptr && anchor.pair >= 0) {
                const std::size_t at = static_cast<std::size_t>(anchor.pair) * n + i;
                pairTerms->v0[at] = score;
                pairTerms->v1[at] = score1;
                pairTerms->v2[at] = score2;
            }
        }
    }
}

// Sets the terms of point i (Out) of the dichotomous and graded run criterion
// from the TO score r and the FROM anchors' score t with its derivatives in u.
void SetScoreTerms(double r, double t, double t1, double t2, std::int32_t i, PointTerms& terms) {
    // (R - T)^2 with T the FROM anchors' expected score: f1 = -2(R - T)T',
    // f2 = 2(T'^2 - (R - T)T''), w = 2T'^2.
    const double d = r - t;
    terms.f[i] = 0.0;
    AddSquaredDifference(r, t, terms.f[i]);
    terms.f1[i] = -2.0 * d * t1;
    terms.f2[i] = 2.0 * (t1 * t1 - d * t2);
    terms.w[i] = 2.0 * t1 * t1;
}

}  // namespace

PointProgression ProgressionOf(const std::vector<double>& theta, std::int32_t restart) {
    PointProgression points;
    points.restart = std::max(restart, std::int32_t{1});
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    points.residual.assign(n, 0.0);
    if (n < MIN_PROGRESSION_POINTS) return points;
    points.first = theta.front();
    points.step = (theta.back() - theta.front()) / (n - 1);
    points.even = std::isfinite(points.first) && std::isfinite(points.step);
    for (std::int32_t i = 0; i < n && points.even; ++i) {
        points.residual[i] = theta[i] - (points.first + i * points.step);
        points.largestResidual = std::max(points.largestResidual, std::fabs(points.residual[i]));
        points.even = std::isfinite(points.residual[i]);
    }
    return points;
}

void BuildLinkProblem(const RunState& state, bool withCategories, LinkProblem& problem) {
    problem = LinkProblem{};
    problem.model = ModelOf(state.spec.responseModel);
    problem.iccParameterCount = state.spec.iccParameterCount;
    problem.holdA = problem.model == LinkModel::Dichotomous && state.spec.iccParameterCount == 1;
    problem.heldA = state.outcome.A;
    const std::int32_t n = std::clamp(state.spec.pointCount, std::int32_t{0}, POINT_TABLE_SIZE);
    problem.pointCount = n;
    problem.divisor = state.spec.pointDivisor;
    problem.finite = std::isfinite(problem.divisor) && problem.divisor > 0.0 && n > 0;
    for (std::int32_t i = 0; i < n; ++i) {
        problem.theta.push_back(state.grid.point[i]);
        problem.finite = problem.finite && std::isfinite(problem.theta.back());
    }
    problem.points = ProgressionOf(problem.theta);

    const std::int32_t fromBound = std::clamp(state.spec.fromItemCount, std::int32_t{0}, MAX_ITEMS);
    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    std::vector<FromAnchor> toAnchors;
    for (std::int32_t j = 0; j < toBound; ++j) {
        if (state.toAnchors.isAnchor[j] != 0) toAnchors.push_back(AnchorOf(state.toItems, j + 1));
    }
    std::vector<FromAnchor> pairTo;
    for (std::int32_t j = 0; j < fromBound; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) continue;
        FromAnchor anchor = AnchorOf(state.fromItems, j + 1);
        problem.finite = problem.finite && AnchorFinite(anchor, problem.model);
        const std::int32_t rank = static_cast<std::int32_t>(problem.fromAnchors.size());
        if (problem.model == LinkModel::Nominal) {
            // Every FROM anchor is compared with the TO item the run paired it
            // with; a pairing outside the TO table compares it with nothing.
            const std::int32_t paired = state.fromAnchors.pairedToItem[j];
            FromAnchor to;
            if (paired >= 1 && paired <= toBound) to = AnchorOf(state.toItems, paired);
            to.item = paired;
            anchor.pair = rank;
            pairTo.push_back(to);
        } else if (rank < static_cast<std::int32_t>(toAnchors.size())) {
            anchor.pair = rank;
            pairTo.push_back(toAnchors[rank]);
        }
        problem.fromAnchors.push_back(anchor);
    }
    for (const FromAnchor& to : toAnchors) {
        problem.finite = problem.finite && AnchorFinite(to, problem.model);
    }
    problem.pairCount = static_cast<std::int32_t>(pairTo.size());
    for (std::int32_t a = 0; a < static_cast<std::int32_t>(problem.fromAnchors.size()); ++a) {
        if (problem.fromAnchors[a].pair >= 0) problem.pairFrom.push_back(a);
    }

    // The TO side: the anchors' expected score and each pair's TO item's score
    // and curves, with the TO items as stored (A = 1, K = 0).
    const bool categories = withCategories || problem.model == LinkModel::Nominal;
    problem.toScore.assign(n, 0.0);
    problem.pairToScore.assign(static_cast<std::size_t>(problem.pairCount) * n, 0.0);
    if (categories) {
        problem.pairToCategory.assign(static_cast<std::size_t>(problem.pairCount) * n * MAX_CATEGORIES, 0.0);
    }
    CurveScratch scratch;
    if (problem.model != LinkModel::Nominal) {
        AddScoresAlong(problem.model, problem.iccParameterCount, toAnchors, 1.0, 0.0, problem.theta, problem.points, -1,
                       problem.toScore.data(), nullptr, nullptr, nullptr, scratch);
        for (std::int32_t p = 0; p < problem.pairCount; ++p) {
            AddScoresAlong(problem.model, problem.iccParameterCount, {pairTo[p]}, 1.0, 0.0, problem.theta,
                           problem.points, -1, &problem.pairToScore[static_cast<std::size_t>(p) * n], nullptr, nullptr,
                           nullptr, scratch);
        }
    }
    if (!categories) return;
    for (std::int32_t p = 0; p < problem.pairCount; ++p) {
        ItemOnTo onTo;
        CarryOnto(pairTo[p], 1.0, 0.0, onTo);
        if (problem.model == LinkModel::Nominal) {
            // The probabilities straight into their rows, as NominalCurves gives them.
            const std::int32_t m = NominalExponentialTable(pairTo[p], onTo, problem.theta, problem.points,
                                                           scratch.values);
            for (std::int32_t i = 0; i < n; ++i) {
                const std::size_t at = (static_cast<std::size_t>(p) * n + i) * MAX_CATEGORIES;
                DivideBySum(&scratch.values[static_cast<std::size_t>(i) * MAX_CATEGORIES], m,
                            &problem.pairToCategory[at]);
            }
            continue;
        }
        const std::int32_t count = CurvesAlong(problem.model, problem.iccParameterCount, pairTo[p], onTo, problem.theta,
                                               problem.points, false, false, scratch.curves, scratch.values);
        for (std::int32_t i = 0; i < n; ++i) {
            double* row = &problem.pairToCategory[(static_cast<std::size_t>(p) * n + i) * MAX_CATEGORIES];
            for (std::int32_t h = 0; h < count; ++h) row[h] = scratch.curves[i].p[h];
        }
    }
}

void EvaluateTerms(const LinkProblem& problem, LinkCriterion criterion, double A, double K,
                   std::int32_t excludedPair, PointTerms& terms, PairTerms* pairTerms) {
    const std::int32_t n = problem.pointCount;
    terms.Resize(n);
    const std::size_t pairSize = static_cast<std::size_t>(problem.pairCount) * n;
    if (pairTerms != nullptr) {
        pairTerms->v0.assign(pairSize, 0.0);
        pairTerms->v1.assign(pairSize, 0.0);
        pairTerms->v2.assign(pairSize, 0.0);
        pairTerms->v3.assign(pairSize, 0.0);
        pairTerms->t0.assign(n, 0.0);
        pairTerms->t1.assign(n, 0.0);
        pairTerms->t2.assign(n, 0.0);
    }
    CurveScratch scratch;
    if (criterion == LinkCriterion::Run && problem.model != LinkModel::Nominal) {
        std::vector<double> t(n, 0.0), t1(n, 0.0), t2(n, 0.0);
        AddScoresAlong(problem.model, problem.iccParameterCount, problem.fromAnchors, A, K, problem.theta,
                       problem.points, excludedPair, t.data(), t1.data(), t2.data(), pairTerms, scratch);
        for (std::int32_t i = 0; i < n; ++i) {
            if (pairTerms != nullptr) {
                pairTerms->t0[i] = t[i];
                pairTerms->t1[i] = t1[i];
                pairTerms->t2[i] = t2[i];
            }
            double r = problem.toScore[i];
            if (excludedPair >= 0) r -= problem.pairToScore[static_cast<std::size_t>(excludedPair) * n + i];
            SetScoreTerms(r, t[i], t1[i], t2[i], i, terms);
        }
        return;
    }
    // Sum over pairs and categories of (P_TO - P)^2: with e = P_TO - P,
    // f1 = -2 e P', f2 = 2(P'^2 - e P''), w = 2 P'^2.
    for (std::int32_t p = 0; p < problem.pairCount; ++p) {
        if (p == excludedPair) continue;
        const FromAnchor& anchor = problem.fromAnchors[problem.pairFrom[p]];
        ItemOnTo onTo;
        CarryOnto(anchor, A, K, onTo);
        const std::int32_t count = CurvesAlong(problem.model, problem.iccParameterCount, anchor, onTo, problem.theta,
                                               problem.points, false, true, scratch.curves, scratch.values);
        for (std::int32_t i = 0; i < n; ++i) {
            const ItemCurves& curves = scratch.curves[i];
            const double* to = &problem.pairToCategory[(static_cast<std::size_t>(p) * n + i) * MAX_CATEGORIES];
            double f = 0.0, f1 = 0.0, f2 = 0.0, w = 0.0;
            for (std::int32_t h = 0; h < count; ++h) {
                const double e = to[h] - curves.p[h];
                AddSquaredDifference(to[h], curves.p[h], f);
                f1 += -2.0 * e * curves.p1[h];
                f2 += 2.0 * (curves.p1[h] * curves.p1[h] - e * curves.p2[h]);
                w += 2.0 * curves.p1[h] * curves.p1[h];
            }
            terms.f[i] += f;
            terms.f1[i] += f1;
            terms.f2[i] += f2;
            terms.w[i] += w;
            if (pairTerms != nullptr) {
                const std::size_t at = static_cast<std::size_t>(p) * n + i;
                pairTerms->v0[at] = f;
                pairTerms->v1[at] = f1;
                pairTerms->v2[at] = f2;
                pairTerms->v3[at] = w;
            }
        }
    }
}

void CombineTerms(const LinkProblem& problem, double A, double K, const PointTerms& terms, CriterionLocal& local) {
    local = CriterionLocal{};
    // u = (theta - K)/A: u_A = -u/A, u_K = -1/A, u_AA = 2u/A^2, u_AK = 1/A^2.
    const double uK = -1.0 / A;
    const double uAK = uK * uK;
    for (std::int32_t i = 0; i < problem.pointCount; ++i) {
        const double u = (problem.theta[i] - K) * -uK;
        const double uA = u * uK;
        const double uAA = 2.0 * u * uAK;
        local.value += terms.f[i];
        local.gradient[0] += terms.f1[i] * uA;
        local.gradient[1] += terms.f1[i] * uK;
        local.hessian[0] += terms.f2[i] * uA * uA + terms.f1[i] * uAA;
        local.hessian[1] += terms.f2[i] * uA * uK + terms.f1[i] * uAK;
        local.hessian[2] += terms.f2[i] * uK * uK;
        local.gaussNewton[0] += terms.w[i] * uA * uA;
        local.gaussNewton[1] += terms.w[i] * uA * uK;
        local.gaussNewton[2] += terms.w[i] * uK * uK;
    }
    const double scale = 1.0 / problem.divisor;
    local.value *= scale;
    for (std::int32_t k = 0; k < 3; ++k) {
        local.hessian[k] *= scale;
        local.gaussNewton[k] *= scale;
    }
    local.gradient[0] *= scale;
    local.gradient[1] *= scale;
    if (problem.holdA) {
        local.gradient[0] = 0.0;
    }
}

std::vector<double> AnchorExpectedScores(const RunState& state, std::int32_t test, double A, double K,
                                         const std::vector<double>& thetas) {
    const LinkModel model = ModelOf(state.spec.responseModel);
    const bool from = test == FROM_TEST;
    const std::int32_t fromBound = std::clamp(state.spec.fromItemCount, std::int32_t{0}, MAX_ITEMS);
    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    const double itemA = from ? A : 1.0;
    const double itemK = from ? K : 0.0;
    const std::int32_t n = static_cast<std::int32_t>(thetas.size());
    const PointProgression points = ProgressionOf(thetas, CURVE_EXPONENTIAL_RESTART);
    std::vector<double> score(n, 0.0);
    CurveScratch scratch;
    if (model == LinkModel::Nominal) {
        // The expected category number, categories scored 1 to m, of each FROM
        // anchor (carried onto the TO metric) or of its paired TO item.
        for (std::int32_t j = 0; j < fromBound; ++j) {
            if (state.fromAnchors.isAnchor[j] == 0) continue;
            const std::int32_t paired = state.fromAnchors.pairedToItem[j];
            if (!from && (paired < 1 || paired > toBound)) continue;
            const FromAnchor anchor = from ? AnchorOf(state.fromItems, j + 1) : AnchorOf(state.toItems, paired);
            ItemOnTo onTo;
            CarryOnto(anchor, itemA, itemK, onTo);
            AddExpectedCategoryAlong(anchor, onTo, thetas, points, score.data(), scratch.values);
        }
        return score;
    }
    const AnchorList& anchors = from ? state.fromAnchors : state.toAnchors;
    const ItemParameterTable& table = from ? state.fromItems : state.toItems;
    const std::int32_t bound = from ? fromBound : toBound;
    std::vector<FromAnchor> items;
    for (std::int32_t j = 0; j < bound; ++j) {
        if (anchors.isAnchor[j] != 0) items.push_back(AnchorOf(table, j + 1));
    }
    AddScoresAlong(model, state.spec.iccParameterCount, items, itemA, itemK, thetas, points, -1, score.data(), nullptr,
                   nullptr, nullptr, scratch);
    return score;
}

bool BeyondRunCutOff(const LinkProblem& problem, double A, double K) {
    const double logistic = ModelLimits<float>::logisticExponent;
    const double nominal = ModelLimits<float>::nominalExponent;
    for (const FromAnchor& anchor : problem.fromAnchors) {
        ItemOnTo onTo;
        CarryOnto(anchor, A, K, onTo);
        for (double theta : problem.theta) {
            if (problem.model == LinkModel::Nominal) {
                for (std::int32_t h = 0; h < anchor.categoryCount; ++h) {
                    if (std::fabs(onTo.nominalSlope[h] * theta + onTo.intercept[h]) > nominal) return true;
                }
                continue;
            }
            for (std::int32_t k = 0; k < BoundaryCount(anchor); ++k) {
                if (std::fabs(LogisticExponent(theta, onTo.slope, onTo.location[k])) > logistic) return true;
            }
        }
    }
    return false;
}
