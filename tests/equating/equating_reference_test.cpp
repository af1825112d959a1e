// Both equatings of a small mixed case against a plain evaluation of their
// definitions written here on its own: response functions from their formulas,
// score distributions by summing over every response pattern, the true-score
// theta by bisection, percentile ranks and their inverse as defined.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "equating/equating.h"
#include "equating_fixture.h"

namespace {

using namespace equatingtest;

// ---- The reference ----------------------------------------------------------------

std::vector<double> Probabilities(const MixedItem& item, double theta) {
    const double Da = item.D * item.a;
    std::vector<double> p;
    if (item.model == ItemModel::OnePL || item.model == ItemModel::TwoPL || item.model == ItemModel::ThreePL) {
        const double right = item.c + (1 - item.c) / (1 + std::exp(-Da * (theta - item.b[0])));
        return {1 - right, right};
    }
    if (item.model == ItemModel::GRM) {
        std::vector<double> star = {1.0};
        for (double b : item.b) star.push_back(1 / (1 + std::exp(-Da * (theta - b))));
        star.push_back(0.0);
        for (std::size_t h = 0; h + 1 < star.size(); ++h) p.push_back(star[h] - star[h + 1]);
        return p;
    }
    double total = 0;
    for (std::size_t h = 0; h < (item.model == ItemModel::NRM ? item.slopes.size() : item.b.size() + 1); ++h) {
        double exponent = 0;
        if (item.model == ItemModel::NRM) {
            exponent = item.slopes[h] * theta + item.intercepts[h];
        } else {
            for (std::size_t v = 0; v < h; ++v) exponent += Da * (theta - item.b[v]);
        }
        p.push_back(std::exp(exponent));
        total += p.back();
    }
    for (double& value : p) value /= total;
    return p;
}

MixedItem Carried(MixedItem item, double A, double K) {
    item.a /= A;
    for (double& b : item.b) b = A * b + K;
    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
        item.intercepts[h] -= item.slopes[h] * K / A;
        item.slopes[h] /= A;
    }
    return item;
}

// P(score | theta) by going through every response pattern.
std::vector<double> PatternDistribution(const std::vector<MixedItem>& items, double theta) {
    std::vector<std::vector<double>> p;
    std::size_t maximum = 0;
    for (const MixedItem& item : items) {
        p.push_back(Probabilities(item, theta));
        maximum += p.back().size() - 1;
    }
    std::vector<double> distribution(maximum + 1, 0.0);
    std::function<void(std::size_t, std::size_t, double)> walk = [&](std::size_t j, std::size_t score, double product) {
        if (j == items.size()) {
            distribution[score] += product;
            return;
        }
        for (std::size_t h = 0; h < p[j].size(); ++h) walk(j + 1, score + h, product * p[j][h]);
    };
    walk(0, 0, 1.0);
    return distribution;
}

double TrueScoreAt(const std::vector<MixedItem>& items, double theta) {
    double score = 0;
    for (const MixedItem& item : items) {
        const std::vector<double> p = Probabilities(item, theta);
        for (std::size_t h = 0; h < p.size(); ++h) score += h * p[h];
    }
    return score;
}

double ThetaFor(const std::vector<MixedItem>& items, double x) {
    double low = -40, high = 40;
    for (int step = 0; step < 200; ++step) {
        const double middle = (low + high) / 2;
        (TrueScoreAt(items, middle) < x ? low : high) = middle;
    }
    return (low + high) / 2;
}

// The synthetic population's distribution: w1 of the TO population's, 1 - w1 of
// the FROM population's at its points A theta + K, each population's weights over their sum.
std::vector<double> Synthetic(const std::vector<MixedItem>& items, const AbilityWeights& to,
                              const AbilityWeights& from, double w1, double A, double K) {
    std::vector<double> distribution;
    auto add = [&](const AbilityWeights& population, double share, double slope, double shift) {
        double total = 0;
        for (double weight : population.weight) total += weight;
        for (std::size_t i = 0; i < population.theta.size(); ++i) {
            const std::vector<double> atPoint = PatternDistribution(items, slope * population.theta[i] + shift);
            distribution.resize(atPoint.size(), 0.0);
            for (std::size_t s = 0; s < atPoint.size(); ++s) distribution[s] += share * population.weight[i] / total * atPoint[s];
        }
    };
    add(to, w1, 1, 0);
    add(from, 1 - w1, A, K);
    return distribution;
}

double Cumulative(const std::vector<double>& p, int upTo) {
    double sum = 0;
    for (int s = 0; s <= upTo; ++s) sum += p[s];
    return sum;
}

std::vector<double> Equipercentile(const std::vector<double>& f, const std::vector<double>& g) {
    std::vector<double> e;
    for (int x = 0; x < static_cast<int>(f.size()); ++x) {
        const double rank = Cumulative(f, x - 1) + f[x] / 2;
        int y = 0;
        while (Cumulative(g, y) <= rank) ++y;
        e.push_back((rank - Cumulative(g, y - 1)) / g[y] + y - 0.5);
    }
    return e;
}

// ---- The case ---------------------------------------------------------------------

TEST(EquatingReference, SmallMixedCaseAgreesWithTheDefinitions) {
    // FROM: two 3PL items (asymptotes 0.25 + 0.15), GRM, GPCM, PCM and NRM with three
    // categories each (maximum 10); TO: 2PL, 3PL, 1PL, GRM with four categories,
    // GPCM with three (maximum 8). Linked by A = 1.1, K = 0.2.
    const std::vector<MixedItem> from = {
        Dichotomous(ItemModel::ThreePL, 1.7, 1.2, -0.4, 0.25),
        Dichotomous(ItemModel::ThreePL, 1.7, 0.7, 0.9, 0.15),
        Polytomous(ItemModel::GRM, 1.7, 1.0, {-0.8, 0.6}),
        Polytomous(ItemModel::GPCM, 1.0, 1.4, {0.3, -0.2}),
        Polytomous(ItemModel::PCM, 1.0, 1.0, {-1.0, 0.8}),
        Nominal({-0.9, 0.1, 1.0}, {-0.3, 0.4, 0.0}),
    };
    const std::vector<MixedItem> to = {
        Dichotomous(ItemModel::TwoPL, 1.7, 0.9, 0.1),
        Dichotomous(ItemModel::ThreePL, 1.7, 1.3, -0.2, 0.2),
        Dichotomous(ItemModel::OnePL, 1.0, 1.0, 0.5),
        Polytomous(ItemModel::GRM, 1.7, 1.1, {-1.2, 0.0, 1.3}),
        Polytomous(ItemModel::GPCM, 1.7, 0.6, {-0.5, 0.9}),
    };
    const double A = 1.1, K = 0.2, w1 = 0.4;
    EquatingRequest request;
    request.syntheticWeight = w1;
    request.toPopulation.weights = {{-2.0, -1.0, 0.0, 1.0, 2.0}, {1.0, 4.0, 6.0, 4.0, 1.0}};
    request.fromPopulation.weights = {{-1.5, 0.0, 1.5}, {0.2, 0.5, 0.3}};
    const EquatingResult result = Equate(request, from, to, A, K);

    std::vector<MixedItem> carried;
    for (const MixedItem& item : from) carried.push_back(Carried(item, A, K));
    ASSERT_EQ(result.fromMaximum, 10);
    ASSERT_EQ(result.toMaximum, 8);
    EXPECT_DOUBLE_EQ(result.fromAsymptoteSum, 0.4);
    EXPECT_DOUBLE_EQ(result.toAsymptoteSum, 0.2);

    // True scores: 0 by Kolen's rule (0 * 0.2 / 0.4), 1 ... 9 through theta, 10 the TO maximum.
    EXPECT_EQ(result.trueScore[0], 0.0);
    EXPECT_EQ(result.trueScore[10], 8.0);
    for (int x = 1; x < 10; ++x) {
        SCOPED_TRACE("true score " + std::to_string(x));
        ASSERT_EQ(result.trueScoreRule[x], TrueScoreRule::Theta);
        const double theta = ThetaFor(carried, x);
        EXPECT_NEAR(result.theta[x], theta, 1e-8);
        EXPECT_NEAR(result.trueScore[x], TrueScoreAt(to, theta), 1e-9);
    }

    const std::vector<double> f = Synthetic(carried, request.toPopulation.weights, request.fromPopulation.weights, w1, A, K);
    const std::vector<double> g = Synthetic(to, request.toPopulation.weights, request.fromPopulation.weights, w1, A, K);
    ASSERT_EQ(result.fromDistribution.size(), f.size());
    ASSERT_EQ(result.toDistribution.size(), g.size());
    for (std::size_t x = 0; x < f.size(); ++x) EXPECT_NEAR(result.fromDistribution[x], f[x], 1e-14) << x;
    for (std::size_t y = 0; y < g.size(); ++y) EXPECT_NEAR(result.toDistribution[y], g[y], 1e-14) << y;
    const std::vector<double> e = Equipercentile(f, g);
    for (std::size_t x = 0; x < e.size(); ++x) EXPECT_NEAR(result.observedScore[x], e[x], 1e-11) << x;

    double mean = 0, second = 0, third = 0, fourth = 0;
    for (std::size_t x = 0; x < e.size(); ++x) mean += f[x] * e[x];
    for (std::size_t x = 0; x < e.size(); ++x) {
        second += f[x] * std::pow(e[x] - mean, 2);
        third += f[x] * std::pow(e[x] - mean, 3);
        fourth += f[x] * std::pow(e[x] - mean, 4);
    }
    EXPECT_NEAR(result.equatedMoments.mean, mean, 1e-11);
    EXPECT_NEAR(result.equatedMoments.sd, std::sqrt(second), 1e-11);
    EXPECT_NEAR(result.equatedMoments.skewness, third / std::pow(second, 1.5), 1e-10);
    EXPECT_NEAR(result.equatedMoments.kurtosis, fourth / (second * second), 1e-10);
}

}  // namespace
