// A test's raw score at an ability: its expected value with the derivative (the
// test characteristic curve), and its whole distribution by the Lord-Wingersky
// recursion over the items.
#include <cstdint>
#include <vector>

#include "equating/equating.h"

std::int32_t MaximumScore(const std::vector<MixedItem>& items) {
    std::int32_t maximum = 0;
    for (const MixedItem& item : items) maximum += CategoryCount(item) - 1;
    return maximum;
}

double AsymptoteSum(const std::vector<MixedItem>& items) {
    double sum = 0.0;
    for (const MixedItem& item : items) {
        if (IsDichotomous(item.model)) sum += item.c;
    }
    return sum;
}

void TestExpectedScore(const std::vector<MixedItem>& items, double theta, double& score, double& slope) {
    std::vector<double> p;
    score = 0.0;
    slope = 0.0;
    for (const MixedItem& item : items) {
        const std::int32_t m = CategoryCount(item);
        p.resize(static_cast<std::size_t>(m));
        CategoryProbabilities(item, theta, p.data());
        double expected = 0.0;   // E = sum_h h P_h
        double square = 0.0;     // sum_h h^2 P_h
        for (std::int32_t h = 1; h < m; ++h) {
            expected += h * p[h];
            square += static_cast<double>(h) * h * p[h];
        }
        const double Da = item.D * item.a;
        double derivative = 0.0;
        switch (item.model) {
            case ItemModel::OnePL:
            case ItemModel::TwoPL:
            case ItemModel::ThreePL:
                // dP_1 = D a (1 - c) L (1 - L) with L = (P_1 - c) / (1 - c).
                derivative = Da * (p[1] - item.c) * (1.0 - p[1]) / (1.0 - item.c);
                break;
            case ItemModel::GRM: {
                // E = sum_h P*_h, and dP*_h = D a P*_h (1 - P*_h).
                double above = 0.0;   // P*_h = P_h + ... + P_{m-1}
                for (std::int32_t h = m - 1; h >= 1; --h) {
                    above += p[h];
                    derivative += Da * above * (1.0 - above);
                }
                break;
            }
            case ItemModel::GPCM:
            case ItemModel::PCM:
                // dE = D a (sum_h h^2 P_h - E^2), the score's variance times D a.
                derivative = Da * (square - expected * expected);
                break;
            case ItemModel::NRM: {
                // dP_h = P_h (a_h - sum_k a_k P_k), so dE = sum_h h P_h a_h - E sum_k a_k P_k.
                double meanSlope = 0.0, scoreSlope = 0.0;
                for (std::int32_t h = 0; h < m; ++h) {
                    meanSlope += item.slopes[h] * p[h];
                    scoreSlope += h * item.slopes[h] * p[h];
                }
                derivative = scoreSlope - expected * meanSlope;
                break;
            }
        }
        score += expected;
        slope += derivative;
    }
}

void ScoreDistribution(const std::vector<MixedItem>& items, double theta, std::vector<double>& distribution,
                       std::vector<double>& probabilities) {
    distribution.assign(static_cast<std::size_t>(MaximumScore(items)) + 1, 0.0);
    distribution[0] = 1.0;
    std::int32_t reached = 0;   // the highest score of the items so far
    for (const MixedItem& item : items) {
        const std::int32_t m = CategoryCount(item);
        probabilities.resize(static_cast<std::size_t>(m));
        CategoryProbabilities(item, theta, probabilities.data());
        // After the item: P(s) = sum_h P_before(s - h) P_h. Scores are taken from
        // the highest down, so that each P_before(s) is read before it is replaced
        // and only adds to scores already replaced.
        for (std::int32_t s = reached; s >= 0; --s) {
            const double before = distribution[s];
            distribution[s] = before * probabilities[0];
            for (std::int32_t h = 1; h < m; ++h) distribution[s + h] += before * probabilities[h];
        }
        reached += m - 1;
    }
}
