// The model formulas of the criterion on any real type: the logistic curve and
// its exponent, the FROM parameters carried onto the TO metric, the nominal
// exponentials and their normalisation, the graded expected score and the
// squared difference the criterion sums. The run instantiates them on float;
// the linking analysis on double. Each formula is evaluated left to right as
// written, so the float instantiation is the run's arithmetic bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

// Beyond these exponents the logistic curve is taken as exactly 0 or 1, and a
// nominal exponent is clamped before its exponential. The float limits are the
// run's: e^15 and nine times e^30 stay inside single-precision range. The
// double limits keep e^z and a sum of nine of them finite and never bind on
// the parameters of a real item, so the analysis sees the model's own curves.
template <typename Real>
struct ModelLimits;
template <>
struct ModelLimits<float> {
    static constexpr float logisticExponent = 15.0f;
    static constexpr float nominalExponent = 30.0f;
};
template <>
struct ModelLimits<double> {
    static constexpr double logisticExponent = 700.0;
    static constexpr double nominalExponent = 700.0;
};

// The one exponential of the run and the analysis: every e^z of either goes
// through here.
template <typename Real>
inline Real Exponential(Real z) {
    return std::exp(z);
}

// The logistic curve from the exponential e = e^z of its exponent within the
// exponent limit: P0 = 1/(1 + e), with the lower asymptote c applied in the
// 3-parameter model.
template <typename Real>
inline Real LogisticFromExponential(Real e, Real c, std::int32_t iccParameterCount) {
    const Real p0 = Real(1) / (Real(1) + e);
    if (iccParameterCount == 3) {
        return c + (Real(1) - c) * p0;
    }
    return p0;
}

// The logistic curve from its exponent z: P0 = 1/(1 + e^z), with the lower
// asymptote c applied in the 3-parameter model; beyond the exponent limit, P0
// is 0 or 1 and c + (1 - c)*P0 is returned whatever the parameter count.
// Subtle: a NaN exponent (A of 0 at theta = K) fails the limit test and goes
// through the exponential, so the NaN reaches the result instead of a 0 or 1.
template <typename Real>
inline Real LogisticFromExponent(Real z, Real c, std::int32_t iccParameterCount) {
    if (std::fabs(z) > ModelLimits<Real>::logisticExponent) {
        const Real p0 = z < Real(0) ? Real(1) : Real(0);
        return c + (Real(1) - c) * p0;
    }
    return LogisticFromExponential(Exponential(z), c, iccParameterCount);
}

// A FROM slope and location carried onto the TO metric: a* = a/A, b* = A*b + K.
template <typename Real>
inline Real TransformedSlope(Real a, Real A) {
    return a / A;
}
template <typename Real>
inline Real TransformedLocation(Real b, Real A, Real K) {
    return A * b + K;
}

// The logistic exponent z = -(theta - b)*a of slope a and location b.
template <typename Real>
inline Real LogisticExponent(Real theta, Real a, Real b) {
    return -(theta - b) * a;
}

// The FROM terms of category slope a_h and intercept c_h on the TO metric:
// s = a_h/A and c_h - s*K, so that z_h = s*theta + (c_h - s*K).
template <typename Real>
inline void NominalTermsOnTo(Real slope, Real intercept, Real A, Real K, Real& slopeOnTo, Real& interceptOnTo) {
    slopeOnTo = slope / A;
    interceptOnTo = intercept - slopeOnTo * K;
}

// e^z of a nominal exponent z clamped to the nominal exponent limit.
template <typename Real>
inline Real NominalExponential(Real z) {
    constexpr Real limit = ModelLimits<Real>::nominalExponent;
    if (std::fabs(z) > limit) {
        z = z > Real(0) ? limit : -limit;
    }
    return Exponential(z);
}

// probability (Out) of categoryBound categories from their exponentials
// e^(z_h) (In): the exponentials summed in order from 0, and each divided by
// the sum. A count of 0 leaves probability as it was.
template <typename Real>
inline void DivideBySum(const Real exponential[], std::int32_t categoryBound, Real probability[]) {
    Real sum = Real(0);
    for (std::int32_t h = 0; h < categoryBound; ++h) {
        sum = sum + exponential[h];
    }
    for (std::int32_t h = 0; h < categoryBound; ++h) {
        probability[h] = exponential[h] / sum;
    }
}

// Adds the expected score of a graded item of m categories to `score`
// (In/Out): boundary(k) gives the boundary probability P*_k. The categories are
// scored 1 to m and added one by one: h = 1 adds 1 - P*_1, else h = m adds
// m*P*_(m-1), else h*(P*_(h-1) - P*_h); the h = 1 test comes first, so an item
// with one category adds 1 - P*_1.
template <typename Real, typename Boundary>
inline void AddGradedScore(std::int32_t m, const Boundary& boundary, Real& score) {
    for (std::int32_t h = 1; h <= m; ++h) {
        if (h == 1) {
            const Real p = boundary(1);
            score = score + (Real(1) - p);
        } else if (h == m) {
            const Real p = boundary(m - 1);
            score = score + static_cast<Real>(m) * p;
        } else {
            const Real pLower = boundary(h - 1);
            const Real pUpper = boundary(h);
            score = score + static_cast<Real>(h) * (pLower - pUpper);
        }
    }
}

// One term of the criterion: the squared difference (to - from)^2 added to sum
// (In/Out).
template <typename Real>
inline void AddSquaredDifference(Real to, Real from, Real& sum) {
    const Real d = to - from;
    sum = sum + d * d;
}
