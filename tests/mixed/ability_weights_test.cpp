// Ability weights: the quadrature rules against their known nodes and the
// moments they must integrate exactly, the normal density over a range, and the
// weights file with its faults placed at their line and column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linkfile/link_file_error.h"
#include "mixed/ability_weights.h"
#include "support/process_run.h"

namespace {

using testsupport::ScratchDirectory;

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

TEST(ReadAbilityWeightsFile, ReadsThetaAndWeightByNameIgnoringOtherColumns) {
    ScratchDirectory dir;
    // Row names in an unnamed first column, the columns in another order, CR LF, a
    // blank line, a quoted cell and blanks around cells.
    dir.Write("w.csv", "\"\",weight,density,theta\r\n\"1\",0.25,x,-1\r\n\r\n\"2\", 0.5 ,y,\"0\"\r\n3,0.25,z,1.5e0\r\n");
    const AbilityWeights weights = ReadAbilityWeightsFile((dir / "w.csv").string(), "w.csv");
    EXPECT_EQ(weights.theta, (std::vector<double>{-1.0, 0.0, 1.5}));
    EXPECT_EQ(weights.weight, (std::vector<double>{0.25, 0.5, 0.25}));
}

TEST(ReadAbilityWeightsFile, FaultsNameTheirLineAndColumn) {
    struct Case {
        const char* name;
        const char* text;
        std::int64_t line;
        std::int64_t column;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no weight column", "theta,w\n0,1\n", 1, 1, "no column weight"},
        {"a column named twice", "theta,weight,theta\n0,1,2\n", 1, 14, "named twice"},
        {"a header alone", "theta,weight\n", 1, 1, "no points"},
        {"an empty file", "", 1, 1, "empty"},
        {"not a number", "theta,weight\n0,1\n1, 2x\n", 3, 4, "\"2x\" is not a finite number"},
        {"not finite", "theta,weight\ninf,1\n", 2, 1, "theta \"inf\" is not a finite number"},
        {"an empty cell", "theta,weight\n0,\n", 2, 3, "is not a finite number"},
        {"a negative weight", "theta,weight\n0,1\n1,-0.5\n", 3, 3, "negative"},
        {"a short row", "theta,weight\n0,1\n7\n", 3, 1, "none in the column weight"},
        {"weights that sum to 0", "theta,weight\n0,0\n1,0\n", 1, 7, "sum to 0"},
        {"an unclosed quote", "theta,weight\n0,\"1\n", 2, 3, "not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        dir.Write("w.csv", c.text);
        try {
            ReadAbilityWeightsFile((dir / "w.csv").string(), "pop/w.csv");
            ADD_FAILURE() << "accepted";
        } catch (const LinkFileError& error) {
            EXPECT_EQ(error.file, "pop/w.csv");
            EXPECT_EQ(error.line, c.line);
            EXPECT_EQ(error.column, c.column);
            EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
        }
    }
}

TEST(ReadAbilityWeightsFile, AMissingFileIsAnOpenFailure) {
    ScratchDirectory dir;
    EXPECT_THROW(ReadAbilityWeightsFile((dir / "none.csv").string(), "none.csv"), WeightsFileOpenError);
}

}  // namespace
