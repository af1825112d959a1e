// The delta method for the equated scores: the derivatives of the whole
// equating in each item parameter and in the link, and the variances they
// carry from the item estimates.
//
// A parameter of one item moves only that item's curve and that item's part
// of each score distribution, so its derivatives are taken at that item alone:
// the true-score equivalents through the implicit function of each crossing,
// the observed-score ones through the distributions with the item moved, each
// the distribution without the item (from the products of the items before it
// and of those after it) times the moved item's categories.
#include "equating/equating_errors.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// One parameter of a test's covariance: its item, the item on the TO scale
// with the parameter moved down and up, and the step between them, 2h.
struct MovedParameter {
    std::size_t item = 0;
    MixedItem moved[2];
    double step = 0.0;
};

// The item's expected score sum_h h P_h(theta).
double ExpectedItemScore(const MixedItem& item, double theta, std::vector<double>& p) {
    const std::int32_t m = CategoryCount(item);
    p.resize(static_cast<std::size_t>(m));
    CategoryProbabilities(item, theta, p.data());
    double expected = 0.0;
    for (std::int32_t h = 1; h < m; ++h) expected += h * p[h];
    return expected;
}

// Adds weight times the convolution of a and b to sum at offset 0, the
// shorter of the two in the outer loop. In/Out: sum.
void AddConvolution(const std::vector<double>& a, const std::vector<double>& b, double weight,
                    std::vector<double>& sum) {
    const std::vector<double>& shorter = a.size() < b.size() ? a : b;
    const std::vector<double>& longer = a.size() < b.size() ? b : a;
    const double* const from = longer.data();
    const std::size_t length = longer.size();
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        const double coefficient = weight * shorter[i];
        if (coefficient == 0.0) continue;
        double* const to = sum.data() + i;
        for (std::size_t k = 0; k < length; ++k) to[k] += coefficient * from[k];
    }
}

// The convolution of a and b. Out: product.
void Convolution(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& product) {
    product.assign(a.size() + b.size() - 1, 0.0);
    AddConvolution(a, b, 1.0, product);
}

// The changes of the test's raw-score distribution in the synthetic
// population (as Equate forms it from items, on the TO scale) when each
// parameter is moved down and up (Out: change[r][0], change[r][1]). At each
// population point, the distribution without item j is the product of the
// items before j (built item by item) and of those after j (kept for every j
// from the top down); the moved distribution differs from the point's by that
// times the change of item j's categories, the recursion being linear in each
// item's categories.
void DistributionChanges(const EquatingRequest& request, const std::vector<MixedItem>& items, double A, double K,
                         const std::vector<MovedParameter>& parameters,
                         std::vector<std::vector<double>> (&change)[2]) {
    const std::size_t n = items.size();
    const auto length = static_cast<std::size_t>(MaximumScore(items)) + 1;
    for (auto& side : change) side.assign(parameters.size(), std::vector<double>(length, 0.0));
    std::vector<std::vector<std::size_t>> ofItem(n);
    for (std::size_t r = 0; r < parameters.size(); ++r) ofItem[parameters[r].item].push_back(r);
    std::vector<std::vector<double>> categories(n), after(n + 1);
    std::vector<double> before, without, next, moved, difference;
    const double w1 = request.syntheticWeight;
    auto addPopulation = [&](const AbilityWeights& population, double slope, double intercept, double coefficient) {
        double total = 0.0;
        for (double weight : population.weight) total += weight;
        for (std::size_t i = 0; i < population.theta.size(); ++i) {
            const double weight = coefficient * population.weight[i] / total;
            if (weight == 0.0) continue;
            const double theta = slope * population.theta[i] + intercept;
            for (std::size_t j = 0; j < n; ++j) {
                categories[j].resize(static_cast<std::size_t>(CategoryCount(items[j])));
                CategoryProbabilities(items[j], theta, categories[j].data());
            }
            after[n].assign(1, 1.0);
            for (std::size_t j = n; j-- > 0;) Convolution(after[j + 1], categories[j], after[j]);
            before.assign(1, 1.0);
            for (std::size_t j = 0; j < n; ++j) {
                if (!ofItem[j].empty()) {
                    Convolution(before, after[j + 1], without);
                    for (std::size_t r : ofItem[j]) {
                        for (std::int32_t sign = 0; sign < 2; ++sign) {
                            const MixedItem& item = parameters[r].moved[sign];
                            moved.resize(categories[j].size());
                            CategoryProbabilities(item, theta, moved.data());
                            difference.resize(moved.size());
                            for (std::size_t h = 0; h < moved.size(); ++h) difference[h] = moved[h] - categories[j][h];
                            AddConvolution(without, difference, weight, change[sign][r]);
                        }
                    }
                }
                Convolution(before, categories[j], next);
                before.swap(next);
            }
        }
    };
    addPopulation(request.toPopulation.weights, 1.0, 0.0, w1);
    addPopulation(request.fromPopulation.weights, A, K, 1.0 - w1);
}

// What the derivatives of every equivalent share: both tests on the TO scale
// (the converted test and the other), each crossing's slopes of both curves,
// the asymptote sums.
struct EquatedTests {
    const EquatingRequest* request = nullptr;
    const EquatingResult* result = nullptr;
    std::vector<MixedItem> onTo[2];
    std::int32_t converted = 0;
    bool toFrom = false;
    std::size_t trueScores = 0;
    std::vector<double> slope[2];
    double asymptotes[2] = {0.0, 0.0};
};

EquatedTests SidesOnTo(const EquatingRequest& request, const EquatingResult& result,
                         const std::vector<MixedItem>& fromItems, const std::vector<MixedItem>& toItems, double A,
                         double K) {
    EquatedTests sides;
    sides.request = &request;
    sides.result = &result;
    sides.onTo[1] = toItems;
    for (const MixedItem& item : fromItems) sides.onTo[0].push_back(CarriedOnto(item, A, K));
    sides.toFrom = request.direction == EquatingDirection::ToFrom;
    sides.converted = sides.toFrom ? 1 : 0;
    sides.trueScores = result.trueScore.size();
    if (request.trueScore) {
        for (std::int32_t side = 0; side < 2; ++side) {
            sides.slope[side].assign(sides.trueScores, 0.0);
            for (std::size_t x = 0; x < sides.trueScores; ++x) {
                if (result.trueScoreRule[x] != TrueScoreRule::Theta) continue;
                double score = 0.0;
                TestExpectedScore(sides.onTo[side], result.theta[x], score, sides.slope[side][x]);
            }
        }
    }
    sides.asymptotes[0] = AsymptoteSum(sides.onTo[0]);
    sides.asymptotes[1] = AsymptoteSum(sides.onTo[1]);
    return sides;
}

// Each parameter of the covariance moved down and up by its step, its item on
// the TO scale (side 0: the FROM test's items, carried by A and K).
std::vector<MovedParameter> MovedParameters(const AnchorCovariance& covariance, const std::vector<MixedItem>& items,
                                            std::int32_t side, double A, double K) {
    const std::size_t n = covariance.parameters.size();
    std::vector<MovedParameter> parameters(n);
    for (std::size_t r = 0; r < n; ++r) {
        const AnchorParameter& parameter = covariance.parameters[r];
        MovedParameter& moved = parameters[r];
        moved.item = static_cast<std::size_t>(parameter.pair);
        MixedItem item = items[moved.item];
        double& value = ParameterValue(item, parameter);
        const double original = value;
        const double h = EQUATING_STEP * std::max(1.0, std::fabs(original));
        for (std::int32_t sign = 0; sign < 2; ++sign) {
            value = sign == 0 ? original - h : original + h;
            moved.moved[sign] = side == 0 ? CarriedOnto(item, A, K) : item;
        }
        moved.step = 2.0 * h;
    }
    return parameters;
}

// The derivatives (Out: g[r][x]) of the true-score equivalents in each moved
// parameter of side's test.
void TrueScoreDerivatives(const EquatedTests& sides, std::int32_t side,
                          const std::vector<MovedParameter>& parameters, std::vector<std::vector<double>>& g) {
    const EquatingResult& result = *sides.result;
    const std::int32_t converted = sides.converted;
    std::vector<double> p;
    for (std::size_t r = 0; r < parameters.size(); ++r) {
        const MovedParameter& moved = parameters[r];
        const MixedItem& down = moved.moved[0];
        const MixedItem& up = moved.moved[1];
        for (std::size_t x = 0; x < sides.trueScores; ++x) {
            double derivative = 0.0;
            if (result.trueScoreRule[x] == TrueScoreRule::Theta) {
                // The moved item's expected score at the crossing: on the
                // converted test it moves the crossing's theta by
                // -dT / T', and the equivalent by the other curve's slope
                // times that; on the other test it moves the equivalent.
                const double theta = result.theta[x];
                const double dT = (ExpectedItemScore(up, theta, p) - ExpectedItemScore(down, theta, p)) / moved.step;
                derivative = side == converted ? -sides.slope[1 - converted][x] * dT / sides.slope[converted][x] : dT;
            } else if (result.trueScoreRule[x] == TrueScoreRule::Linear && IsDichotomous(up.model)) {
                // Kolen's rule through the asymptote sums the moved c is in.
                const MixedItem& item = sides.onTo[side][moved.item];
                double at[2];
                for (std::int32_t sign = 0; sign < 2; ++sign) {
                    double sums[2] = {sides.asymptotes[0], sides.asymptotes[1]};
                    sums[side] = sums[side] - item.c + moved.moved[sign].c;
                    const double lower = sums[converted], other = sums[1 - converted];
                    at[sign] = sides.asymptotes[converted] > 0.0 ? static_cast<double>(x) * other / lower : other;
                }
                derivative = (at[1] - at[0]) / moved.step;
            }
            g[r][x] = derivative;
        }
    }
}

// The derivatives (Out: g[r][trueScores + s]) of the observed-score
// equivalents in each moved parameter of side's test.
void ObservedScoreDerivatives(const EquatedTests& sides, std::int32_t side, double A, double K,
                              const std::vector<MovedParameter>& parameters, std::vector<std::vector<double>>& g) {
    const EquatingResult& result = *sides.result;
    std::vector<std::vector<double>> change[2];
    DistributionChanges(*sides.request, sides.onTo[side], A, K, parameters, change);
    std::vector<double> distributions[2] = {result.fromDistribution, result.toDistribution};
    for (std::size_t r = 0; r < parameters.size(); ++r) {
        std::vector<double> at[2];
        for (std::int32_t sign = 0; sign < 2; ++sign) {
            std::vector<double> moved[2] = {distributions[0], distributions[1]};
            for (std::size_t s = 0; s < moved[side].size(); ++s) moved[side][s] += change[sign][r][s];
            at[sign] = sides.toFrom ? EquipercentileEquivalents(moved[1], moved[0])
                                    : EquipercentileEquivalents(moved[0], moved[1]);
        }
        for (std::size_t s = 0; s < at[0].size(); ++s) {
            g[r][sides.trueScores + s] = (at[1][s] - at[0][s]) / parameters[r].step;
        }
    }
}

// Adds g' Sigma g of each equivalent to its variance (In/Out), over Sigma's
// nonzero entries row by row: a zero term adds nothing to the sum.
void AddQuadraticForms(const AnchorCovariance& covariance, const std::vector<std::vector<double>>& g,
                       std::vector<double>& variance) {
    const std::size_t n = covariance.parameters.size();
    std::vector<std::vector<std::pair<std::size_t, double>>> nonzero(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (covariance.matrix[i * n + j] != 0.0) nonzero[i].emplace_back(j, covariance.matrix[i * n + j]);
        }
    }
    std::vector<double> column(n);
    for (std::size_t s = 0; s < variance.size(); ++s) {
        for (std::size_t i = 0; i < n; ++i) column[i] = g[i][s];
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (column[i] == 0.0) continue;
            for (const auto& [j, value] : nonzero[i]) sum += column[i] * value * column[j];
        }
        variance[s] += sum;
    }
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
    const std::size_t trueScores = result.trueScore.size();
    std::vector<double> dA, dK;
    EquatingSlope(A, [&](double v) { return Equivalents(Equate(request, fromItems, toItems, v, K)); }, dA);
    EquatingSlope(K, [&](double v) { return Equivalents(Equate(request, fromItems, toItems, A, v)); }, dK);
    const EquatedTests sides = SidesOnTo(request, result, fromItems, toItems, A, K);
    std::vector<double> variance(base.size(), 0.0);
    for (std::int32_t side = 0; side < 2; ++side) {
        const EquatingCovariance& test = side == 0 ? from : to;
        if (test.covariance == nullptr || !test.covariance->given) continue;
        const std::vector<MovedParameter> parameters =
            MovedParameters(*test.covariance, side == 0 ? fromItems : toItems, side, A, K);
        // g[r][s]: the derivative of equivalent s in parameter r.
        std::vector<std::vector<double>> g(parameters.size(), std::vector<double>(base.size(), 0.0));
        if (request.trueScore) TrueScoreDerivatives(sides, side, parameters, g);
        if (request.observedScore) ObservedScoreDerivatives(sides, side, A, K, parameters, g);
        // Through the link: the anchors' parameters move A and K as well.
        for (std::size_t k = 0; k < test.anchorRows.size(); ++k) {
            std::vector<double>& row = g[test.anchorRows[k]];
            for (std::size_t s = 0; s < row.size(); ++s) {
                row[s] += dA[s] * linkJacobian.dA[side][k] + dK[s] * linkJacobian.dK[side][k];
            }
        }
        AddQuadraticForms(*test.covariance, g, variance);
    }
    // A positive semi-definite Sigma gives variances of at least 0 but for
    // rounding; a score without an equivalent has no error.
    std::vector<double> se(base.size());
    for (std::size_t s = 0; s < base.size(); ++s) {
        se[s] = std::isfinite(base[s]) && std::isfinite(variance[s]) ? std::sqrt(std::max(0.0, variance[s]))
                                                                     : std::nan("");
    }
    result.seTrueScore.assign(se.begin(), se.begin() + static_cast<std::ptrdiff_t>(trueScores));
    result.seObservedScore.assign(se.begin() + static_cast<std::ptrdiff_t>(trueScores), se.end());
}
