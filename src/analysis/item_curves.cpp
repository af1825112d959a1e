// The curves of the analysis's anchors along the ability points: boundaries,
// categories and expected scores with their derivatives in u, from
// exponentials that advance along evenly spaced points by one multiplication.
#include "analysis/item_curves.h"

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

// dP/du and d2P/du2 (Out) of a logistic boundary from its value p: with L the
// curve before the asymptote, dP/du = a(1 - c)L(1 - L), d2P/du2 = a(1 - 2L) dP/du.
void BoundaryDerivatives(double p, double slope, double asymptote, std::int32_t iccParameterCount, double& p1,
                         double& p2) {
    const double c = iccParameterCount == 3 ? asymptote : 0.0;
    const double l = (p - c) / (1.0 - c);
    p1 = slope * (1.0 - c) * l * (1.0 - l);
    p2 = slope * (1.0 - 2.0 * l) * p1;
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
// slopes a_h (z_h = a_h u + c_h) and d_h = a_h - abar, abar the mean of the
// slopes under P and v, s, k their second, third and fourth central moments
// (dabar/du = v, dv/du = s, ds/du = k - 3v^2): dP_h/du = P_h d_h, d2P_h/du2 =
// P_h (d_h^2 - v), and with higher d3P_h/du3 = P_h (d_h^3 - 3 v d_h - s) and
// d4P_h/du4 = P_h (d_h^4 - 6 v d_h^2 - 4 s d_h + 6 v^2 - k); without
// derivatives, the probabilities only.
void NominalCurves(const double* exponential, const double* slope, std::int32_t m, bool derivatives,
                   ItemCurves& curves, HigherCurves* higher) {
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
    if (higher == nullptr) return;
    double third = 0.0, fourth = 0.0;
    for (std::int32_t h = 0; h < m; ++h) {
        const double deviation = slope[h] - mean;
        const double squared = deviation * deviation;
        third += curves.p[h] * squared * deviation;
        fourth += curves.p[h] * squared * squared;
    }
    for (std::int32_t h = 0; h < m; ++h) {
        const double d = slope[h] - mean;
        const double d2 = d * d;
        higher->p3[h] = curves.p[h] * (d2 * d - 3.0 * variance * d - third);
        higher->p4[h] =
            curves.p[h] * (d2 * d2 - 6.0 * variance * d2 - 4.0 * third * d + 6.0 * variance * variance - fourth);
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
    const double ratio = Exponential(slope * points.step);
    const double* residual = points.residual.data();
    for (std::int32_t start = 0; start < n; start += points.restart) {
        const std::int32_t end = std::min(start + points.restart, n);
        double base = Exponential(slope * (points.first + start * points.step) + intercept);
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

}  // namespace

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

// The count of boundary curves of a dichotomous or graded item: max(m - 1, 1).
std::int32_t BoundaryCount(const FromAnchor& anchor) {
    return std::max(anchor.categoryCount - 1, std::int32_t{1});
}

void CarryOnto(const FromAnchor& anchor, double A, double K, ItemOnTo& onTo) {
    onTo.slope = TransformedSlope(anchor.slope, A);
    for (std::int32_t k = 0; k < MAX_CATEGORIES; ++k) {
        onTo.location[k] = TransformedLocation(anchor.location[k], A, K);
        NominalTermsOnTo(anchor.nominalSlope[k], anchor.location[k], A, K, onTo.nominalSlope[k], onTo.intercept[k]);
    }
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

// The curves of one item at every point (curves[i]): its boundary curves
// (boundariesOnly, dichotomous and graded) or its curves in the criterion's
// form (keyed response, graded or nominal categories), as the model's formulas
// give them at each point, with their derivatives in u where asked for (else
// left as they were). scratch holds MAX_CATEGORIES values per point. Returns
// the count of curves.
std::int32_t CurvesAlong(LinkModel model, std::int32_t iccParameterCount, const FromAnchor& anchor,
                         const ItemOnTo& onTo, const std::vector<double>& theta, const PointProgression& points,
                         bool boundariesOnly, bool derivatives, std::vector<ItemCurves>& curves,
                         std::vector<double>& scratch, std::vector<HigherCurves>* higher) {
    const std::int32_t n = static_cast<std::int32_t>(theta.size());
    const std::int32_t m = anchor.categoryCount;
    curves.resize(n);
    scratch.resize(static_cast<std::size_t>(n) * MAX_CATEGORIES);
    if (model == LinkModel::Nominal) {
        NominalExponentialTable(anchor, onTo, theta, points, scratch);
        if (higher != nullptr) higher->resize(n);
        for (std::int32_t i = 0; i < n; ++i) {
            NominalCurves(&scratch[static_cast<std::size_t>(i) * MAX_CATEGORIES], anchor.nominalSlope, m, derivatives,
                          curves[i], higher != nullptr ? &(*higher)[i] : nullptr);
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
        if (!graded) {
            // The keyed response is the score: its values along the points,
            // their derivatives formed as BoundaryDerivatives forms them.
            scratch.values.resize(static_cast<std::size_t>(n));
            double* p = scratch.values.data();
            BoundaryAlong(anchor, onTo, 0, iccParameterCount, theta, points, p);
            for (std::int32_t i = 0; i < n; ++i) {
                double p1, p2;
                BoundaryDerivatives(p[i], anchor.slope, anchor.asymptote, iccParameterCount, p1, p2);
                t[i] += p[i];
                t1[i] += p1;
                t2[i] += p2;
                if (pairTerms != nullptr && anchor.pair >= 0) {
                    const std::size_t at = static_cast<std::size_t>(anchor.pair) * n + i;
                    pairTerms->v0[at] = p[i];
                    pairTerms->v1[at] = p1;
                    pairTerms->v2[at] = p2;
                }
            }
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
