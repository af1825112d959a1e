// Equating after the link: the FROM test's raw scores put on the TO test's raw
// score scale by IRT true-score and IRT observed-score equating, from the FROM
// items carried onto the TO scale by the link's A and K. Here the computation;
// the request, the result record and its writers are in equating_result.h, the
// reader of the link file's [equate] table in equating_request.h.
//
// Scores are whole-test raw scores: the sum over every item of the test of its
// category score 0 ... m - 1.
#pragma once

#include <cstdint>
#include <vector>

#include "equating/equating_result.h"
#include "models/mixed_items.h"

// ---- The computation ------------------------------------------------------------

// The highest raw score of items.
std::int32_t MaximumScore(const std::vector<MixedItem>& items);

// The sum of the lower asymptotes c of the dichotomous items (polytomous items add 0).
double AsymptoteSum(const std::vector<MixedItem>& items);

// The test's expected score sum_j sum_h h P_jh(theta), and its derivative in theta.
void TestExpectedScore(const std::vector<MixedItem>& items, double theta, double& score, double& slope);

// Working storage of ScoreDistribution, kept between its calls.
struct ScoreDistributionScratch {
    std::vector<double> probabilities;   // one item's categories
    std::vector<double> padded;          // the distribution between zeros
};

// The distribution of the raw score of items at theta by the Lord-Wingersky
// recursion over the items, each item's categories adding 0 ... m - 1 to the score.
// Out: distribution[s], s = 0 ... MaximumScore(items). In/Out: scratch.
void ScoreDistribution(const std::vector<MixedItem>& items, double theta, std::vector<double>& distribution,
                       ScoreDistributionScratch& scratch);

// The true-score conversion of the FROM items (already on the TO scale) onto the
// TO items: fills trueScoreRule, theta and trueScore of result. Where the FROM
// curve falls somewhere (nominal items, a negative slope), a score's theta is the
// lowest of its crossings, wherever they lie. For TO scores as FROM scores, the
// TO items are given as carriedFrom and the carried FROM items as toItems.
void EquateTrueScores(const std::vector<MixedItem>& carriedFrom, const std::vector<MixedItem>& toItems,
                      EquatingResult& result);

// Percentile-rank equipercentile equivalents on g of every score of f, with both
// distributions continuized (each score spread evenly over score +- 1/2).
std::vector<double> EquipercentileEquivalents(const std::vector<double>& f, const std::vector<double>& g);

// The moments of the values at scores 0, 1, ... (values empty) or of values,
// under the probabilities.
ScoreMoments DistributionMoments(const std::vector<double>& probabilities, const std::vector<double>& values);

// Both equatings as the request asks, for the FROM items on the FROM scale,
// linked to the TO items by theta* = A theta + K.
EquatingResult Equate(const EquatingRequest& request, const std::vector<MixedItem>& fromItems,
                      const std::vector<MixedItem>& toItems, double A, double K);
