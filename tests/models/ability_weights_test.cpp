// Ability weights: the quadrature rules against their known nodes and the
// moments they must integrate exactly, and the normal density over a range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/ability_weights.h"

namespace {

// The k-th central moment of the rule about its mean.
double CentralMoment(const AbilityWeights& rule, double mean, int k) {
    double sum = 0.0;
    for (std::size_t i = 0; i < rule.theta.size(); ++i) sum += rule.weight[i] * std::pow(rule.theta[i] - mean, k);
    return sum;
}

TEST(QuadratureAbilityWeights, SmallRulesHaveTheirKnownNodesAndWeights) {
    // Two points: N(mean, sd^2) at mean -+ sd, 1/2 each. Three: mean and mean -+ sqrt(3) sd,
    // weights 1/6, 2/3, 1/6 (the probabilists' Hermite rule).
    const AbilityWeights two = QuadratureAbilityWeights(2, 0.5, 2.0);
    ASSERT_EQ(two.theta.size(), 2u);
    EXPECT_NEAR(two.theta[0], -1.5, 1e-14);
    EXPECT_NEAR(two.theta[1], 2.5, 1e-14);
    EXPECT_NEAR(two.weight[0], 0.5, 1e-14);
    const AbilityWeights three = QuadratureAbilityWeights(3, 0.0, 1.0);
    ASSERT_EQ(three.theta.size(), 3u);
    EXPECT_NEAR(three.theta[0], -std::sqrt(3.0), 1e-14);
    EXPECT_EQ(three.theta[1], 0.0);
    EXPECT_NEAR(three.weight[0], 1.0 / 6.0, 1e-14);
    EXPECT_NEAR(three.weight[1], 2.0 / 3.0, 1e-14);
    const AbilityWeights one = QuadratureAbilityWeights(1, -0.25, 3.0);
    ASSERT_EQ(one.theta.size(), 1u);
    EXPECT_NEAR(one.theta[0], -0.25, 1e-14);
    EXPECT_NEAR(one.weight[0], 1.0, 1e-14);
}

TEST(QuadratureAbilityWeights, RulesIntegrateTheNormalMomentsExactly) {
    // A rule of n points is exact for polynomials of degree below 2n: sum 1, the mean,
    // the variance sd^2, the third moment 0 and the fourth 3 sd^4.
    for (int n : {4, 11, 41, 80, MAX_HERMITE_POINTS}) {
        SCOPED_TRACE("points " + std::to_string(n));
        const double mean = 0.3, sd = 1.4;
        const AbilityWeights rule = QuadratureAbilityWeights(n, mean, sd);
        ASSERT_EQ(rule.theta.size(), static_cast<std::size_t>(n));
        EXPECT_NEAR(CentralMoment(rule, mean, 0), 1.0, 1e-13);
        EXPECT_NEAR(CentralMoment(rule, mean, 1), 0.0, 1e-13);
        EXPECT_NEAR(CentralMoment(rule, mean, 2), sd * sd, 1e-12);
        EXPECT_NEAR(CentralMoment(rule, mean, 3), 0.0, 1e-12);
        EXPECT_NEAR(CentralMoment(rule, mean, 4), 3.0 * std::pow(sd, 4), 1e-11);
        for (std::size_t i = 1; i < rule.theta.size(); ++i) EXPECT_LT(rule.theta[i - 1], rule.theta[i]);
    }
}

TEST(NormalAbilityWeights, DensityAtEvenlySpacedPoints) {
    const AbilityWeights normal = NormalAbilityWeights(5, -2.0, 2.0, 1.0, 2.0);
    ASSERT_EQ(normal.theta.size(), 5u);
    const std::vector<double> theta = {-2.0, -1.0, 0.0, 1.0, 2.0};
    EXPECT_EQ(normal.theta, theta);
    // The N(1, 4) density: 1 / (2 sqrt(2 pi)) at the mean, times exp(-1/8) one unit away.
    const double peak = 1.0 / (2.0 * std::sqrt(2.0 * 3.141592653589793));
    EXPECT_NEAR(normal.weight[3], peak, 1e-15);
    EXPECT_NEAR(normal.weight[2], peak * std::exp(-0.125), 1e-15);
    EXPECT_NEAR(normal.weight[0], peak * std::exp(-9.0 / 8.0), 1e-15);
}

}  // namespace
