// The response functions and the expected item score as inline procedures, so
// that the criterion's loops evaluate exactly what ResponseProbability returns
// without a call per probability. Only the criterion's own files include this.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "criterion/model_formulas.h"
#include "criterion/criterion_sum.h"
#include "criterion/to_side.h"
#include "run/run_state.h"

// The item loops run to MAX_ITEMS and the point loops to POINT_TABLE_SIZE; the
// nominal tables must hold every item and point those loops can reach.
static_assert(MAX_NOMINAL_ITEMS == MAX_ITEMS, "nominal tables must hold every item");
static_assert(MAX_NOMINAL_POINTS == POINT_TABLE_SIZE, "nominal reference must hold every point");

// The reference row compared with a FROM anchor whose pairing names no TO item of
// the table: every category probability 0.
inline constexpr float NO_PAIRED_CURVE[MAX_CATEGORIES] = {};

// A FROM slope and location carried onto the TO metric with the run's
// coefficients: a* = a/A, b* = A*b + K.
inline float TransformedSlope(float a, const TransformCoefficients& coefficients) {
    return TransformedSlope(a, coefficients.A);
}
inline float TransformedLocation(float b, const TransformCoefficients& coefficients) {
    return TransformedLocation(b, coefficients.A, coefficients.K);
}

// Dichotomous and graded branch of ResponseProbability: the probability of a
// correct response (k = 1) or of a category above boundary k of item number
// `item` of `test`. The FROM test's slope and location are carried onto the TO
// metric first: a* = a/A, b* = A*b + K, z = -(theta - b*)*a*; the TO test gives
// z = -(theta - b)*a. The caller guarantees item in 1..MAX_ITEMS and k in
// 1..MAX_CATEGORIES.
inline float BoundaryProbability(RunState& state, float theta, std::int32_t k, std::int32_t item,
                                 std::int32_t test, const TransformCoefficients& coefficients) {
    const ItemParameterTable& table = ItemTable(state, test);
    const std::int32_t j = item - 1;
    const float a = table.slope[j];
    const float b = table.location[j][k - 1];
    float z;
    if (test == FROM_TEST) {
        z = LogisticExponent(theta, TransformedSlope(a, coefficients), TransformedLocation(b, coefficients));
    } else {
        z = LogisticExponent(theta, a, b);
    }
    return LogisticFromExponent(z, table.asymptote[j], state.spec.iccParameterCount);
}

// The FROM terms of category slope a_h and intercept c_h on the TO metric with
// the run's coefficients: s = a_h/A and c_h - s*K.
inline void NominalTermsOnTo(float slope, float intercept, const TransformCoefficients& coefficients,
                             float& slopeOnTo, float& interceptOnTo) {
    NominalTermsOnTo(slope, intercept, coefficients.A, coefficients.K, slopeOnTo, interceptOnTo);
}

// The probabilities in cache of categoryBound categories with the exponentials
// e^(z_h) (In): the exponentials summed in order from 0, and each divided by the
// sum. A count of 0 leaves the cache as it was.
inline void DivideBySum(const float exponential[], std::int32_t categoryBound, CategoryCache& cache) {
    DivideBySum(exponential, categoryBound, cache.value);
}

// Turns the exponents z_h (In, clamped here to +-30) of categoryBound categories
// into probabilities in cache (DivideBySum of their exponentials).
inline void StoreCategoryProbabilities(float exponent[MAX_CATEGORIES], std::int32_t categoryBound,
                                       CategoryCache& cache) {
    float exponential[MAX_CATEGORIES];
    for (std::int32_t h = 0; h < categoryBound; ++h) {
        exponential[h] = NominalExponential(exponent[h]);
    }
    DivideBySum(exponential, categoryBound, cache);
}

// Computes every category probability of item number `item` of `test` into that
// test's cache: z_h = s*theta + (c_h - s*K) with s = a_h/A for the FROM test,
// z_h = a_h*theta + c_h for the TO test. The caller guarantees item in
// 1..MAX_ITEMS.
inline void ComputeCategoryProbabilities(RunState& state, float theta, std::int32_t item, std::int32_t test,
                                         const TransformCoefficients& coefficients) {
    const ItemParameterTable& table = ItemTable(state, test);
    const std::int32_t j = item - 1;
    const std::int32_t categoryBound = CategoryLoopBound(table.categoryCount[j]);
    float exponent[MAX_CATEGORIES];
    for (std::int32_t h = 0; h < categoryBound; ++h) {
        const float slope = table.nominalSlope[j][h];
        const float intercept = table.location[j][h];
        if (test == FROM_TEST) {
            float s;
            float interceptOnTo;
            NominalTermsOnTo(slope, intercept, coefficients, s, interceptOnTo);
            exponent[h] = s * theta + interceptOnTo;
        } else {
            exponent[h] = slope * theta + intercept;
        }
    }
    StoreCategoryProbabilities(exponent, categoryBound, test == FROM_TEST ? state.fromCache : state.toCache);
}

// Nominal branch of ResponseProbability: sets currentCategoryCount to the item's
// category count; k = 1 computes every category into the test's cache and
// returns category 1, any other k returns category k of the cache as it stands.
// The caller guarantees item in 1..MAX_ITEMS and k in 1..MAX_CATEGORIES.
inline float CategoryProbability(RunState& state, float theta, std::int32_t k, std::int32_t item,
                                 std::int32_t test, const TransformCoefficients& coefficients) {
    state.spec.currentCategoryCount = ItemTable(state, test).categoryCount[item - 1];
    CategoryCache& cache = test == FROM_TEST ? state.fromCache : state.toCache;
    if (k != 1) {
        return cache.value[k - 1];
    }
    ComputeCategoryProbabilities(state, theta, item, test, coefficients);
    return cache.value[0];
}

// Adds the expected score of item number `item` of `test` at theta to `score`
// (In/Out). Dichotomous: the probability of a correct response. Graded: the
// categories scored 1 to m, as AddGradedScore adds them.
inline void AddExpectedScore(RunState& state, float theta, std::int32_t item, std::int32_t test,
                             const TransformCoefficients& coefficients, bool graded, float& score) {
    if (!graded) {
        score = score + BoundaryProbability(state, theta, 1, item, test, coefficients);
        return;
    }
    const std::int32_t m = CategoryLoopBound(ItemTable(state, test).categoryCount[item - 1]);
    const auto boundary = [&](std::int32_t k) { return BoundaryProbability(state, theta, k, item, test, coefficients); };
    AddGradedScore(m, boundary, score);
}

// The TO reference row of point index `point` compared with FROM anchor index
// `fromIndex`: the curve of its paired TO item, or NO_PAIRED_CURVE when the
// pairing names no TO item of the test.
inline const float* PairedReferenceCurve(const RunState& state, std::int32_t point, std::int32_t fromIndex) {
    const std::int32_t paired = state.fromAnchors.pairedToItem[fromIndex];
    if (paired < 1 || paired > ItemLoopBound(state.spec.toItemCount)) {
        return NO_PAIRED_CURVE;
    }
    return state.referenceCurve.toCategoryProbability[point][paired - 1];
}
