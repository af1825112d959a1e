// The equating through a network: the two forms' tests equated by the
// coefficients of one onto the other, with each equivalent's standard error
// from the item estimates of every form that moves it.
#include <cmath>
#include <vector>

#include "equating/equating.h"
#include "equating/equating_errors.h"
#include "network/network_build.h"

namespace {

// The step, relative to A and K (at least 1 in size), of the equivalents'
// central differences in the link's coefficients.
constexpr double EQUATING_STEP = 1e-6;

// The true-score then observed-score equivalents of the equating at (a, k).
std::vector<double> Equivalents(const NetworkFile& network, const std::vector<MixedItem>& fromItems,
                                const std::vector<MixedItem>& toItems, double a, double k) {
    const EquatingResult result = Equate(network.equate, fromItems, toItems, a, k);
    std::vector<double> values = result.trueScore;
    values.insert(values.end(), result.observedScore.begin(), result.observedScore.end());
    return values;
}

// Adds to each equivalent's variance (In/Out) what the parameters of every
// form but the equating's two give through A and K alone:
// (de/dA, de/dK) Cov_g(A, K) (de/dA, de/dK)'.
void AddOtherFormsVariance(const NetworkFile& network, const std::vector<MixedItem>& fromItems,
                           const std::vector<MixedItem>& toItems, const NetworkRecord& record,
                           std::vector<double>& variance) {
    const double A = record.equateA, K = record.equateK;
    const double hA = EQUATING_STEP * std::fmax(1.0, std::fabs(A)), hK = EQUATING_STEP * std::fmax(1.0, std::fabs(K));
    const std::vector<double> upA = Equivalents(network, fromItems, toItems, A + hA, K);
    const std::vector<double> downA = Equivalents(network, fromItems, toItems, A - hA, K);
    const std::vector<double> upK = Equivalents(network, fromItems, toItems, A, K + hK);
    const std::vector<double> downK = Equivalents(network, fromItems, toItems, A, K - hK);
    for (std::size_t g = 0; g < record.covariances.size(); ++g) {
        const std::int32_t form = static_cast<std::int32_t>(g);
        if (!record.covariances[g].given || form == record.equateFrom || form == record.equateTo) continue;
        std::vector<double> gA, gK;
        EstimationGradient(record, record.equateCoefficients, form, gA, gK);
        const std::vector<double>& matrix = record.covariances[g].matrix;
        const std::size_t n = gA.size();
        double vAA = 0.0, vAK = 0.0, vKK = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                vAA += gA[i] * matrix[i * n + j] * gA[j];
                vAK += gA[i] * matrix[i * n + j] * gK[j];
                vKK += gK[i] * matrix[i * n + j] * gK[j];
            }
        }
        for (std::size_t s = 0; s < variance.size(); ++s) {
            const double eA = (upA[s] - downA[s]) / (2.0 * hA), eK = (upK[s] - downK[s]) / (2.0 * hK);
            variance[s] += eA * eA * vAA + 2.0 * eA * eK * vAK + eK * eK * vKK;
        }
    }
}

}  // namespace

void EquateThroughNetwork(const NetworkFile& network, const NetworkInputs& inputs, NetworkRecord& record) {
    if (!record.equatingPresent) return;
    const std::vector<MixedItem>& fromItems = inputs.tables[record.equateFrom].items;
    const std::vector<MixedItem>& toItems = inputs.tables[record.equateTo].items;
    const double A = record.equateA, K = record.equateK;
    record.equating = Equate(network.equate, fromItems, toItems, A, K);
    bool any = false;
    for (const AnchorCovariance& covariance : record.covariances) any = any || covariance.given;
    if (!any) return;
    // The two forms' own parameters: directly and through A and K (their
    // derivatives over every row of each form's covariance).
    const NetworkCoefficients& c = record.equateCoefficients;
    LinkJacobian jacobian;
    EquatingCovariance sides[2];
    const std::int32_t forms[2] = {record.equateFrom, record.equateTo};
    for (std::int32_t side = 0; side < 2; ++side) {
        EstimationGradient(record, c, forms[side], jacobian.dA[side], jacobian.dK[side]);
        sides[side].covariance = &record.covariances[forms[side]];
        for (std::size_t r = 0; r < jacobian.dA[side].size(); ++r) sides[side].anchorRows.push_back(r);
    }
    EquatingStandardErrors(network.equate, fromItems, toItems, A, K, jacobian, sides[0], sides[1], record.equating);
    const std::vector<double> base = Equivalents(network, fromItems, toItems, A, K);
    std::vector<double> variance(base.size(), 0.0);
    const std::size_t trueScores = record.equating.trueScore.size();
    for (std::size_t s = 0; s < base.size(); ++s) {
        const double se = !record.equating.errorsPresent ? 0.0
                          : s < trueScores             ? record.equating.seTrueScore[s]
                                                       : record.equating.seObservedScore[s - trueScores];
        variance[s] = se * se;
    }
    AddOtherFormsVariance(network, fromItems, toItems, record, variance);
    // A score without an equivalent has no error.
    std::vector<double> se(base.size());
    for (std::size_t s = 0; s < base.size(); ++s) {
        se[s] = std::isfinite(base[s]) && std::isfinite(variance[s]) ? std::sqrt(std::fmax(0.0, variance[s]))
                                                                     : std::nan("");
    }
    record.equating.errorsPresent = true;
    record.equating.seTrueScore.assign(se.begin(), se.begin() + static_cast<std::ptrdiff_t>(trueScores));
    record.equating.seObservedScore.assign(se.begin() + static_cast<std::ptrdiff_t>(trueScores), se.end());
}
