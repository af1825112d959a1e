// The criterion of a link at (A, K): each direction's sums item by item along
// its points (linking/direction_sums.h), then each point's part in the points'
// order.
#include "linking/direction_sums.h"
#include "mathlib/jet.h"

namespace {

// The criterion (and with withDerivatives its gradient, Hessian and
// Gauss-Newton matrix) as EvaluateLinkCriterion gives it; with values (when
// not null, without derivatives) from the pairs' probabilities given there.
template <class Real, bool withDerivatives>
LinkCriterionAt<Real> Evaluate(const PreparedLink& link, CurveCriterion method, Real A, Real K,
                               std::int32_t excludedPair, const PairValuesOn<Real>* values = nullptr) {
    LinkCriterionAt<Real> at;
    std::int32_t categories = link.categoryTotal;
    if (excludedPair >= 0) categories -= link.categories[static_cast<std::size_t>(excludedPair)];
    for (const LinkDirection& direction : link.directions) {
        const std::size_t d = static_cast<std::size_t>(&direction - link.directions.data());
        DirectionSums<Real, withDerivatives> sums(link, direction, method, A, K, values, d);
        if (method == CurveCriterion::StockingLord) {
            for (const MixedItem& item : *direction.movingUnpaired) sums.AddUnpaired(item);
        }
        for (std::int32_t j = 0; j < link.pairCount; ++j) {
            if (j != excludedPair) sums.AddPair(j);
        }
        Real value = Real(0), dA = Real(0), dK = Real(0);
        Real hAA = Real(0), hAK = Real(0), hKK = Real(0);
        Real wAA = Real(0), wAK = Real(0), wKK = Real(0);
        const std::int32_t points = static_cast<std::int32_t>(direction.theta.size());
        for (std::int32_t i = 0; i < points; ++i) {
            Real s[4];
            sums.PointSums(i, s);
            const Real w = static_cast<Real>(direction.weight[static_cast<std::size_t>(i)]);
            value += w * s[0];
            if constexpr (!withDerivatives) continue;
            // d(r^2)/dA = -2 r r' u_A; d2(r^2)/dA dB = 2 (r'^2 - r r'') u_A u_B - 2 r r' u_AB.
            const PointArgument<Real> x = PointArgumentAt(direction, i, A, K);
            const Real twiceWeighted = Real(2) * w;
            dA -= twiceWeighted * s[1] * x.A;
            dK -= twiceWeighted * s[1] * x.K;
            const Real gaussNewton = twiceWeighted * s[2];
            const Real second = twiceWeighted * (s[2] - s[3]);
            const Real first = twiceWeighted * s[1];
            wAA += gaussNewton * x.A * x.A;
            wAK += gaussNewton * x.A * x.K;
            wKK += gaussNewton * x.K * x.K;
            hAA += second * x.A * x.A - first * x.AA;
            hAK += second * x.A * x.K - first * x.AK;
            hKK += second * x.K * x.K - first * x.KK;
        }
        const Real divisor = static_cast<Real>(CriterionDivisor(link, direction, method, categories));
        at.value += value / divisor;
        if constexpr (!withDerivatives) continue;
        at.gradient[0] += dA / divisor;
        at.gradient[1] += dK / divisor;
        at.hessian[0] += hAA / divisor;
        at.hessian[1] += hAK / divisor;
        at.hessian[2] += hKK / divisor;
        at.gaussNewton[0] += wAA / divisor;
        at.gaussNewton[1] += wAK / divisor;
        at.gaussNewton[2] += wKK / divisor;
    }
    if (withDerivatives && link.fixA) {
        // A held: only K moves, and the A row says nothing.
        at.gradient[0] = Real(0);
        at.hessian[0] = at.gaussNewton[0] = Real(1);
        at.hessian[1] = at.gaussNewton[1] = Real(0);
    }
    return at;
}

}  // namespace

template <class Real>
LinkCriterionAt<Real> EvaluateLinkCriterion(const PreparedLink& link, CurveCriterion method, Real A, Real K,
                                            std::int32_t excludedPair) {
    return Evaluate<Real, true>(link, method, A, K, excludedPair);
}

template <class Real>
Real LinkCriterionValue(const PreparedLink& link, CurveCriterion method, Real A, Real K, std::int32_t excludedPair) {
    return Evaluate<Real, false>(link, method, A, K, excludedPair).value;
}

template LinkCriterionAt<double> EvaluateLinkCriterion<double>(const PreparedLink&, CurveCriterion, double, double,
                                                               std::int32_t);
template double LinkCriterionValue<double>(const PreparedLink&, CurveCriterion, double, double, std::int32_t);

template <class Real>
Real LinkCriterionOfValues(const PreparedLink& link, CurveCriterion method, std::int32_t excludedPair,
                           const PairValuesOn<Real>& values) {
    return Evaluate<Real, false>(link, method, Real(1), Real(0), excludedPair, &values).value;
}

// The joint criterion of many forms takes its exact derivatives from the
// pairs' probabilities on jets of the first and second order and on jets of
// coefficients and 8 item parameters, of 2, 4, 6 or 8 coefficients
// (linking/mixed_link.cpp prepares them).
template <std::int32_t N>
using GradientJet = Jet<N, false>;
template <std::int32_t N>
using ParameterJet = CrossJet<N, 8>;
#define CCLINK_JET_CRITERION(JET) \
    template JET LinkCriterionOfValues<JET>(const PreparedLink&, CurveCriterion, std::int32_t, const PairValuesOn<JET>&);
CCLINK_JET_CRITERION(Jet<2>)
CCLINK_JET_CRITERION(Jet<4>)
CCLINK_JET_CRITERION(Jet<6>)
CCLINK_JET_CRITERION(Jet<8>)
CCLINK_JET_CRITERION(GradientJet<2>)
CCLINK_JET_CRITERION(GradientJet<4>)
CCLINK_JET_CRITERION(GradientJet<6>)
CCLINK_JET_CRITERION(GradientJet<8>)
CCLINK_JET_CRITERION(ParameterJet<2>)
CCLINK_JET_CRITERION(ParameterJet<4>)
CCLINK_JET_CRITERION(ParameterJet<6>)
CCLINK_JET_CRITERION(ParameterJet<8>)
#undef CCLINK_JET_CRITERION
