// The delta method for the equated scores: the derivatives of the whole
// equating in each item parameter and in the link, and the variances they
// carry from the item estimates.
#include "equating/equating_errors.h"

#include <algorithm>
#include <cmath>

namespace {

// The step of the central differences in a number x of the equating:
// EQUATING_STEP * max(1, |x|); they err by about h^2 / 6 times the third
// derivative, and by the equivalents' own rounding (their crossings are found
// to the level of rounding) over h.
constexpr double EQUATING_STEP = 1e-5;

// The equivalents the request asks for, one vector after the other.
std::vector<double> Equivalents(const EquatingResult& result) {
    std::vector<double> values = result.trueScore;
    values.insert(values.end(), result.observedScore.begin(), result.observedScore.end());
    return values;
}

// The derivative of the equivalents in one number x of the equating (Out:
// slope): equivalentsAt(v) gives them with x set to v.
template <class At>
void EquatingSlope(double x, At equivalentsAt, std::vector<double>& slope) {
    const double h = EQUATING_STEP * std::max(1.0, std::fabs(x));
    const std::vector<double> down = equivalentsAt(x - h);
    const std::vector<double> up = equivalentsAt(x + h);
    slope.assign(down.size(), 0.0);
    for (std::size_t s = 0; s < slope.size(); ++s) slope[s] = (up[s] - down[s]) / (2.0 * h);
}

}  // namespace

void EquatingStandardErrors(const EquatingRequest& request, const std::vector<MixedItem>& fromItems,
                            const std::vector<MixedItem>& toItems, double A, double K,
                            const LinkJacobian& linkJacobian, const EquatingCovariance& from,
                            const EquatingCovariance& to, EquatingResult& result) {
    const bool fromGiven = from.covariance != nullptr && from.covariance->given;
    const bool toGiven = to.covariance != nullptr && to.covariance->given;
    result.errorsPresent = fromGiven || toGiven;
    result.seTrueScore.clear();
    result.seObservedScore.clear();
    if (!result.errorsPresent) return;
    const std::vector<double> base = Equivalents(result);
    std::vector<double> dA, dK;
    EquatingSlope(A, [&](double v) { return Equivalents(Equate(request, fromItems, toItems, v, K)); }, dA);
    EquatingSlope(K, [&](double v) { return Equivalents(Equate(request, fromItems, toItems, A, v)); }, dK);
    std::vector<double> variance(base.size(), 0.0);
    std::vector<MixedItem> moved[2] = {fromItems, toItems};
    for (std::int32_t side = 0; side < 2; ++side) {
        const EquatingCovariance& test = side == 0 ? from : to;
        if (test.covariance == nullptr || !test.covariance->given) continue;
        const AnchorCovariance& covariance = *test.covariance;
        const std::size_t n = covariance.parameters.size();
        // g[r][s]: the derivative of equivalent s in parameter r.
        std::vector<std::vector<double>> g(n);
        for (std::size_t r = 0; r < n; ++r) {
            const AnchorParameter& parameter = covariance.parameters[r];
            double& value = ParameterValue(moved[side][static_cast<std::size_t>(parameter.pair)], parameter);
            const double original = value;
            EquatingSlope(original,
                          [&](double v) {
                              value = v;
                              return Equivalents(Equate(request, moved[0], moved[1], A, K));
                          },
                          g[r]);
            value = original;
        }
        // Through the link: the anchors' parameters move A and K as well.
        for (std::size_t k = 0; k < test.anchorRows.size(); ++k) {
            std::vector<double>& row = g[test.anchorRows[k]];
            for (std::size_t s = 0; s < row.size(); ++s) {
                row[s] += dA[s] * linkJacobian.dA[side][k] + dK[s] * linkJacobian.dK[side][k];
            }
        }
        for (std::size_t s = 0; s < base.size(); ++s) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                if (g[i][s] == 0.0) continue;
                for (std::size_t j = 0; j < n; ++j) sum += g[i][s] * covariance.matrix[i * n + j] * g[j][s];
            }
            variance[s] += sum;
        }
    }
    // A positive semi-definite Sigma gives variances of at least 0 but for
    // rounding; a score without an equivalent has no error.
    std::vector<double> se(base.size());
    for (std::size_t s = 0; s < base.size(); ++s) {
        se[s] = std::isfinite(base[s]) && std::isfinite(variance[s]) ? std::sqrt(std::max(0.0, variance[s]))
                                                                     : std::nan("");
    }
    const std::size_t trueScores = result.trueScore.size();
    result.seTrueScore.assign(se.begin(), se.begin() + static_cast<std::ptrdiff_t>(trueScores));
    result.seObservedScore.assign(se.begin() + static_cast<std::ptrdiff_t>(trueScores), se.end());
}
