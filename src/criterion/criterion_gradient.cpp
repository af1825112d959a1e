// The criterion F(A, K) with its analytic gradient, and the building of the TO
// reference curve on the minimiser's first call.
#include "criterion/criterion.h"
#include "criterion/criterion_internal.h"

// The sums of one gradient evaluation, before the final scaling. Each model's
// procedure accumulates in locals and stores them once at the end, so the
// compiler need not keep them in memory across the cache writes.
struct GradientSums {
    float value = 0.0f;
    float gradientA = 0.0f;
    float gradientK = 0.0f;
};

// Fills the reference curve from the TO anchors at every point: the expected TO
// anchor score (dichotomous, graded) or the probability of every category of
// every TO anchor item (nominal). Entries of items that are not anchors keep
// what they held.
//
// Nominal: a pairing by equal numbers may name a TO item that is not a TO anchor;
// its curve is built too, so that FROM anchor is compared with the item it was
// paired with and not with an empty row.
static void BuildReferenceCurve(RunState& state) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.toItemCount);
    const bool nominal = state.spec.responseModel == 'N';
    ReferenceCurve& curve = state.referenceCurve;
    bool curveNeeded[MAX_ITEMS] = {};
    for (std::int32_t j = 0; j < itemBound; ++j) {
        curveNeeded[j] = state.toAnchors.isAnchor[j] != 0;
    }
    const std::int32_t fromBound = ItemLoopBound(state.spec.fromItemCount);
    for (std::int32_t j = 0; j < fromBound; ++j) {
        const std::int32_t paired = state.fromAnchors.pairedToItem[j];
        if (state.fromAnchors.isAnchor[j] != 0 && paired >= 1 && paired <= itemBound) {
            curveNeeded[paired - 1] = true;
        }
    }
    for (std::int32_t i = 0; i < pointBound; ++i) {
        const float theta = state.grid.point[i];
        if (!nominal) {
            curve.expectedToScore[i] = ToAnchorScore(state, theta);
            continue;
        }
        for (std::int32_t j = 0; j < itemBound; ++j) {
            if (curveNeeded[j]) StoredCategoryProbabilities(state.toItems, j, theta, curve.toCategoryProbability[i][j]);
        }
    }
}

// Dichotomous: T, dT/dA and dT/dK of the FROM anchors at each point; with
// s = a/A and b* = A*b + K, the derivatives of p with respect to the transformed
// slope and location are Pa = (theta - b*)(1 - p)(p - c)/(1 - c) and
// Pb = -s(1 - p)(p - c)/(1 - c), and da*/dA = -a/(A*A).
static void DichotomousSums(RunState& state, const TransformCoefficients& coefficients, GradientSums& sums) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    const ItemParameterTable& from = state.fromItems;
    const float A = coefficients.A;
    const std::int32_t iccParameterCount = state.spec.iccParameterCount;
    // The anchors, and their transformed slope and location and da*/dA, which
    // depend on the item alone: formed once per evaluation by the operations
    // ResponseProbability uses.
    std::int32_t anchorCount = 0;
    std::int32_t anchor[MAX_ITEMS];
    float slopeOnTo[MAX_ITEMS];
    float locationOnTo[MAX_ITEMS];
    float slopeByA[MAX_ITEMS];
    for (std::int32_t j = 0; j < itemBound; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) {
            continue;
        }
        anchor[anchorCount] = j;
        slopeOnTo[anchorCount] = TransformedSlope(from.slope[j], coefficients);
        locationOnTo[anchorCount] = TransformedLocation(from.location[j][0], coefficients);
        slopeByA[anchorCount] = -from.slope[j] / (A * A);
        ++anchorCount;
    }
    float probability[MAX_ITEMS];
    float value = 0.0f;
    float gradientA = 0.0f;
    float gradientK = 0.0f;
    for (std::int32_t i = 0; i < pointBound; ++i) {
        const float theta = state.grid.point[i];
        // Subtle: every anchor's probability comes first and its sums after, so
        // that the exponentials of different anchors, and then their divisions,
        // overlap instead of each waiting on the one before; the values and the
        // order of every sum are the same.
        for (std::int32_t n = 0; n < anchorCount; ++n) {
            const std::int32_t j = anchor[n];
            state.spec.currentCategoryCount = from.categoryCount[j];
            // ResponseProbability(theta, 1, item j + 1, FROM test, (A, K)).
            probability[n] = LogisticFromExponent(LogisticExponent(theta, slopeOnTo[n], locationOnTo[n]),
                                                  from.asymptote[j], iccParameterCount);
        }
        float t = 0.0f;
        float tA = 0.0f;
        float tK = 0.0f;
        for (std::int32_t n = 0; n < anchorCount; ++n) {
            const std::int32_t j = anchor[n];
            const float p = probability[n];
            t = t + p;
            const float b = from.location[j][0];
            const float c = from.asymptote[j];
            const float s = slopeOnTo[n];
            const float bStar = locationOnTo[n];
            const float dA = slopeByA[n];
            const float pa = (theta - bStar) * (1.0f - p) * (p - c) / (1.0f - c);
            const float pb = -s * (1.0f - p) * (p - c) / (1.0f - c);
            tA = tA + (pb * b + dA * pa);
            tK = tK + pb;
        }
        const float d = state.referenceCurve.expectedToScore[i] - t;
        value = value + d * d;
        gradientA = gradientA + d * tA;
        gradientK = gradientK + d * tK;
    }
    sums = {value, gradientA, gradientK};
}

// Graded: each category's share of T as in the criterion, then its derivatives
// from w = (1 - P)P of the boundaries it uses, with s = a/A and
// r_k = (theta - b*_k)/A + b_k.
static void GradedSums(RunState& state, const TransformCoefficients& coefficients, GradientSums& sums) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    const ItemParameterTable& from = state.fromItems;
    const float A = coefficients.A;
    const std::int32_t iccParameterCount = state.spec.iccParameterCount;
    // The transformed slope and boundary locations depend on the item alone:
    // formed once per evaluation by the operations ResponseProbability uses.
    float slopeOnTo[MAX_ITEMS];
    float locationOnTo[MAX_ITEMS][MAX_CATEGORIES];
    for (std::int32_t j = 0; j < itemBound; ++j) {
        slopeOnTo[j] = TransformedSlope(from.slope[j], coefficients);
        for (std::int32_t k = 0; k < MAX_CATEGORIES; ++k) {
            locationOnTo[j][k] = TransformedLocation(from.location[j][k], coefficients);
        }
    }
    float value = 0.0f;
    float gradientA = 0.0f;
    float gradientK = 0.0f;
    for (std::int32_t i = 0; i < pointBound; ++i) {
        const float theta = state.grid.point[i];
        float t = 0.0f;
        float tA = 0.0f;
        float tK = 0.0f;
        for (std::int32_t j = 0; j < itemBound; ++j) {
            if (state.fromAnchors.isAnchor[j] == 0) {
                continue;
            }
            state.spec.currentCategoryCount = from.categoryCount[j];
            const std::int32_t m = CategoryLoopBound(from.categoryCount[j]);
            const float s = slopeOnTo[j];
            const float c = from.asymptote[j];
            const float* b = from.location[j];
            const float* bStar = locationOnTo[j];
            // ResponseProbability(theta, k, item j + 1, FROM test, (A, K)) for boundary k.
            const auto boundary = [&](std::int32_t k) {
                return LogisticFromExponent(LogisticExponent(theta, s, bStar[k - 1]), c, iccParameterCount);
            };
            // r_k of each boundary once, r[k - 1] for boundary k, though the categories
            // on both sides of a boundary use it; an item of one category uses r_1.
            float r[MAX_CATEGORIES];
            const std::int32_t boundaryCount = std::max(m - 1, std::int32_t{1});
            for (std::int32_t k = 0; k < boundaryCount; ++k) {
                r[k] = (theta - bStar[k]) / A + b[k];
            }
            for (std::int32_t h = 1; h <= m; ++h) {
                if (h == 1) {
                    const float p = boundary(1);
                    t = t + (1.0f - p);
                    const float w = (1.0f - p) * p;
                    tK = tK + w * s;
                    tA = tA + w * s * r[0];
                } else if (h == m) {
                    const float p = boundary(m - 1);
                    const float mf = static_cast<float>(m);
                    t = t + mf * p;
                    const float w = (1.0f - p) * p;
                    tK = tK - mf * s * w;
                    tA = tA - mf * s * w * r[m - 2];
                } else {
                    const float p1 = boundary(h - 1);
                    const float p2 = boundary(h);
                    const float hf = static_cast<float>(h);
                    t = t + hf * (p1 - p2);
                    const float w1 = (1.0f - p1) * p1;
                    const float w2 = (1.0f - p2) * p2;
                    tA = tA + hf * s * (w2 * r[h - 1] - w1 * r[h - 2]);
                    tK = tK - hf * s * (w1 - w2);
                }
            }
        }
        const float d = state.referenceCurve.expectedToScore[i] - t;
        value = value + d * d;
        gradientA = gradientA + d * tA;
        gradientK = gradientK + d * tK;
    }
    sums = {value, gradientA, gradientK};
}

// Nominal: with e = P_TO - p, v = (1 - p)p, s_h = a_h/A and u = (theta - K)/A,
// the sums of s_h*e*v*u and s_h*e*v; the dependence of p on the other
// categories' exponents is left out.
static void NominalSums(RunState& state, const TransformCoefficients& coefficients, GradientSums& sums) {
    const std::int32_t pointBound = PointLoopBound(state);
    const std::int32_t itemBound = ItemLoopBound(state.spec.fromItemCount);
    const ItemParameterTable& from = state.fromItems;
    const float A = coefficients.A;
    const float K = coefficients.K;
    NominalAnchorTerms<float> anchors;
    CollectNominalAnchors(state, itemBound, A, K, anchors);
    float exponential[MAX_ITEMS * MAX_CATEGORIES];
    float value = 0.0f;
    float gradientA = 0.0f;
    float gradientK = 0.0f;
    for (std::int32_t i = 0; i < pointBound; ++i) {
        const float theta = state.grid.point[i];
        const float u = (theta - K) / A;
        // The probabilities as CriterionValue forms them.
        NominalExponentials(anchors, theta, exponential);
        std::int32_t first = 0;
        for (std::int32_t n = 0; n < anchors.anchorCount; ++n) {
            const std::int32_t j = anchors.item[n];
            const std::int32_t m = anchors.categoryBound[n];
            state.spec.currentCategoryCount = from.categoryCount[j];
            const float* toCurve = PairedReferenceCurve(state, i, j);
            DivideBySum(exponential + first, m, state.fromCache);
            for (std::int32_t h = 0; h < m; ++h) {
                const float p = state.fromCache.value[h];
                const float sh = anchors.slope[first + h];
                const float v = (1.0f - p) * p;
                const float e = toCurve[h] - p;
                gradientA = gradientA + sh * e * v * u;
                gradientK = gradientK + sh * e * v;
                value = value + e * e;
            }
            first = first + m;
        }
    }
    sums = {value, gradientA, gradientK};
}

// value (Out) = F(A, K), bit for bit what CriterionValue returns; gradient (Out)
// = (dF/dA, dF/dK). firstCallFlag 1 first rebuilds the reference curve from the
// TO anchors. Writes currentCategoryCount and the CategoryCaches. The A
// component is exactly 0 in the one-parameter dichotomous model.
void CriterionGradient(RunState& state, float& value, const TransformCoefficients& coefficients,
                       float gradient[2], std::int32_t firstCallFlag) {
    if (firstCallFlag == 1) {
        BuildReferenceCurve(state);
    }
    const char model = state.spec.responseModel;
    const float n = state.spec.pointDivisor;
    GradientSums sums;
    if (model == 'N') {
        NominalSums(state, coefficients, sums);
        gradient[0] = sums.gradientA * 2.0f / n;
        gradient[1] = sums.gradientK * 2.0f / n;
        value = sums.value / n;
        return;
    }
    if (model == 'G') {
        GradedSums(state, coefficients, sums);
    } else {
        DichotomousSums(state, coefficients, sums);
    }
    gradient[0] = -(sums.gradientA * 2.0f / n);
    // Only the one-parameter dichotomous model holds A fixed; a graded run may
    // carry a parameter count of 1 from a rejected dichotomous pass of the dialogue.
    if (model != 'G' && state.spec.iccParameterCount == 1) {
        gradient[0] = 0.0f;
    }
    gradient[1] = -(sums.gradientK * 2.0f / n);
    value = sums.value / n;
}
