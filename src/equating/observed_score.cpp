// IRT observed-score equating: each test's raw-score distribution in the
// synthetic population (w1 times the TO population plus 1 - w1 times the FROM
// population, both on the TO scale), and the equipercentile equating of the FROM
// distribution onto the TO one; and the entry that makes both equatings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "equating/equating.h"

namespace {

// Adds coefficient times the population's score distributions of items, each
// point's weight normalised by the weights' sum and its theta carried by
// theta* = A theta + K, to distribution. In/Out: distribution.
void AddPopulation(const std::vector<MixedItem>& items, const AbilityWeights& population, double A, double K,
                   double coefficient, std::vector<double>& distribution) {
    double total = 0.0;
    for (double weight : population.weight) total += weight;
    std::vector<double> atPoint;
    ScoreDistributionScratch scratch;
    for (std::size_t i = 0; i < population.theta.size(); ++i) {
        const double weight = coefficient * population.weight[i] / total;
        if (weight == 0.0) continue;
        ScoreDistribution(items, A * population.theta[i] + K, atPoint, scratch);
        for (std::size_t s = 0; s < atPoint.size(); ++s) distribution[s] += weight * atPoint[s];
    }
}

// The sums of p from the bottom, below[s] = p[0] + ... + p[s], and from the top,
// above[s] = p[s] + ... + p[last].
void CumulativeSums(const std::vector<double>& p, std::vector<double>& below, std::vector<double>& above) {
    below.assign(p.size(), 0.0);
    above.assign(p.size(), 0.0);
    double sum = 0.0;
    for (std::size_t s = 0; s < p.size(); ++s) below[s] = sum += p[s];
    sum = 0.0;
    for (std::size_t s = p.size(); s-- > 0;) above[s] = sum += p[s];
}

}  // namespace

std::vector<double> EquipercentileEquivalents(const std::vector<double>& f, const std::vector<double>& g) {
    // With scores continuized, the percentile rank of an integer x is
    // P(x) = F(x - 1) + f(x) / 2, and its equivalent the y with G*(y) = P(x):
    // e(x) = y_U - 1/2 + (P(x) - G(y_U - 1)) / g(y_U), y_U the smallest score with
    // G(y_U) > P(x); with none, the top of the TO range, maximum + 1/2.
    // Subtle: a rank above 1/2 is taken from the top as Q(x) = 1 - P(x) =
    // S(x + 1) + f(x) / 2 against the upper sums S of g, with y_U the smallest y
    // with S_g(y + 1) < Q(x) and e(x) = y_U + 1/2 - (Q(x) - S_g(y_U + 1)) / g(y_U);
    // the same equivalent where f and g sum to 1, without the cancellation of
    // P(x) - G(y_U - 1) near 1, which a g(y_U) far out in the tail would magnify.
    std::vector<double> fBelow, fAbove, gBelow, gAbove;
    CumulativeSums(f, fBelow, fAbove);
    CumulativeSums(g, gBelow, gAbove);
    const auto lastY = static_cast<std::int32_t>(g.size()) - 1;
    std::vector<double> equivalents(f.size());
    for (std::size_t x = 0; x < f.size(); ++x) {
        const double rank = (x > 0 ? fBelow[x - 1] : 0.0) + f[x] / 2.0;
        const double upperRank = (x + 1 < f.size() ? fAbove[x + 1] : 0.0) + f[x] / 2.0;
        double equivalent = lastY + 0.5;
        if (rank <= upperRank) {
            // G rises with y: the first y past the rank by bisection.
            const auto y = static_cast<std::int32_t>(std::upper_bound(gBelow.begin(), gBelow.end(), rank) -
                                                     gBelow.begin());
            if (y <= lastY) equivalent = y - 0.5 + (rank - (y > 0 ? gBelow[y - 1] : 0.0)) / g[y];
        } else {
            // S_g(y + 1) falls with y: the first y below the rank by bisection.
            auto aboveY = [&](std::int32_t y) { return y < lastY ? gAbove[y + 1] : 0.0; };
            std::int32_t low = 0, high = lastY + 1;   // the first such y is in [low, high]
            while (low < high) {
                const std::int32_t middle = low + (high - low) / 2;
                if (aboveY(middle) < upperRank) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            if (low <= lastY) equivalent = low + 0.5 - (upperRank - aboveY(low)) / g[low];
        }
        equivalents[x] = equivalent;
    }
    return equivalents;
}

ScoreMoments DistributionMoments(const std::vector<double>& probabilities, const std::vector<double>& values) {
    auto value = [&](std::size_t s) { return values.empty() ? static_cast<double>(s) : values[s]; };
    double total = 0.0, mean = 0.0;
    for (std::size_t s = 0; s < probabilities.size(); ++s) {
        total += probabilities[s];
        mean += probabilities[s] * value(s);
    }
    mean /= total;
    double second = 0.0, third = 0.0, fourth = 0.0;   // central moments
    for (std::size_t s = 0; s < probabilities.size(); ++s) {
        const double d = value(s) - mean;
        second += probabilities[s] * d * d;
        third += probabilities[s] * d * d * d;
        fourth += probabilities[s] * d * d * d * d;
    }
    second /= total;
    third /= total;
    fourth /= total;
    ScoreMoments moments;
    moments.mean = mean;
    moments.sd = std::sqrt(second);
    // A distribution on one score has no shape: skewness and kurtosis are NaN.
    moments.skewness = third / (second * moments.sd);
    moments.kurtosis = fourth / (second * second);
    return moments;
}

EquatingResult Equate(const EquatingRequest& request, const std::vector<MixedItem>& fromItems,
                      const std::vector<MixedItem>& toItems, double A, double K) {
    EquatingResult result;
    result.request = request;
    result.A = A;
    result.K = K;
    std::vector<MixedItem> carried;
    for (const MixedItem& item : fromItems) carried.push_back(CarriedOnto(item, A, K));
    result.fromMaximum = MaximumScore(carried);
    result.toMaximum = MaximumScore(toItems);
    result.fromAsymptoteSum = AsymptoteSum(carried);
    result.toAsymptoteSum = AsymptoteSum(toItems);
    const bool toFrom = request.direction == EquatingDirection::ToFrom;
    // Both tests are on the TO scale: either can be the one whose scores are converted.
    if (request.trueScore) EquateTrueScores(toFrom ? toItems : carried, toFrom ? carried : toItems, result);
    if (request.observedScore) {
        // The TO population is on the TO scale already; the FROM population's
        // points are carried onto it by the link.
        const double w1 = request.syntheticWeight;
        std::vector<double>& f = result.fromDistribution;
        std::vector<double>& g = result.toDistribution;
        f.assign(static_cast<std::size_t>(result.fromMaximum) + 1, 0.0);
        g.assign(static_cast<std::size_t>(result.toMaximum) + 1, 0.0);
        AddPopulation(carried, request.toPopulation.weights, 1.0, 0.0, w1, f);
        AddPopulation(carried, request.fromPopulation.weights, A, K, 1.0 - w1, f);
        AddPopulation(toItems, request.toPopulation.weights, 1.0, 0.0, w1, g);
        AddPopulation(toItems, request.fromPopulation.weights, A, K, 1.0 - w1, g);
        result.observedScore = toFrom ? EquipercentileEquivalents(g, f) : EquipercentileEquivalents(f, g);
        result.fromMoments = DistributionMoments(f, {});
        result.toMoments = DistributionMoments(g, {});
        result.equatedMoments = DistributionMoments(toFrom ? g : f, result.observedScore);
    }
    return result;
}
