// A test's raw score at an ability: its expected value with the derivative (the
// test characteristic curve), and its whole distribution by the Lord-Wingersky
// recursion over the items.
#include <algorithm>
#include <cstdint>
#include <cstring>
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

namespace {

// Two scores of the recursion in the lanes of a vector; a block of the
// recursion computes four such pairs side by side.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::int32_t LANES = 8;

// The scores at ... at + 1. Out: pair.
void LoadPair(const double* at, Pair& pair) { std::memcpy(&pair, at, sizeof(pair)); }

}  // namespace

void ScoreDistribution(const std::vector<MixedItem>& items, double theta, std::vector<double>& distribution,
                       ScoreDistributionScratch& scratch) {
    const std::int32_t maximum = MaximumScore(items);
    std::int32_t widest = 2;
    for (const MixedItem& item : items) widest = std::max(widest, CategoryCount(item));
    // The distribution sits behind pad zeros, and is followed by LANES more, so that
    // every block of lanes reads and writes inside the buffer.
    const std::int32_t pad = widest + LANES;
    std::vector<double>& P = scratch.padded;
    P.assign(static_cast<std::size_t>(pad + maximum + 1 + LANES), 0.0);
    double* const score = P.data() + pad;   // score[s] is P(s); score[-pad] ... score[-1] are 0
    score[0] = 1.0;
    std::int32_t lowest = 0, highest = 0;  // every P(s) outside is 0
    std::vector<double>& p = scratch.probabilities;
    for (const MixedItem& item : items) {
        const std::int32_t m = CategoryCount(item);
        p.resize(static_cast<std::size_t>(m));
        CategoryProbabilities(item, theta, p.data());
        // After the item: P(s) = P_before(s) P_0 + P_before(s - 1) P_1 + ..., summed in
        // that order, with the zeros outside lowest ... highest as terms. Subtle: this is
        // the order in which adding each P_before(s) P_h to the score s + h, s from the
        // highest down, would sum them, and an added zero term (every P_h and P(s) at or
        // above +0, and finite) changes no sum. Blocks of scores are taken from the highest
        // down, so that each block reads only P_before, its own scores and those below.
        const std::int32_t top = highest + m - 1;
        for (std::int32_t block = top - LANES + 1; block > lowest - LANES; block -= LANES) {
            Pair s0, s1, s2, s3, before;
            LoadPair(score + block, s0);
            LoadPair(score + block + 2, s1);
            LoadPair(score + block + 4, s2);
            LoadPair(score + block + 6, s3);
            s0 *= p[0];
            s1 *= p[0];
            s2 *= p[0];
            s3 *= p[0];
            for (std::int32_t h = 1; h < m; ++h) {
                const double* const from = score + block - h;
                LoadPair(from, before);
                s0 += before * p[h];
                LoadPair(from + 2, before);
                s1 += before * p[h];
                LoadPair(from + 4, before);
                s2 += before * p[h];
                LoadPair(from + 6, before);
                s3 += before * p[h];
            }
            const Pair sums[] = {s0, s1, s2, s3};
            std::memcpy(score + block, sums, sizeof(sums));
        }
        highest = top;
        // Scores far in either tail underflow to 0, and stay 0 under every later item.
        while (lowest < highest && score[lowest] == 0.0) ++lowest;
        while (highest > lowest && score[highest] == 0.0) --highest;
    }
    distribution.assign(score, score + maximum + 1);
}
