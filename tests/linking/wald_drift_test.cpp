// The Wald drift test: its statistic against the formula written out, with
// the derivatives of A and K found by linking again with each estimate moved,
// its degrees of freedom where the covariance is singular, and the flag of a
// moved anchor through the whole engine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linking/mixed_link.h"
#include "linking/wald_drift.h"
#include "mathlib/distributions.h"

namespace {

constexpr double A = 1.2;
constexpr double K = 0.3;

// n 2PL anchors (D 1.7 on the FROM side, 1 on the TO side), the FROM items the
// TO ones carried back by (A, K) with small differences; the covariance of
// each test diagonal over every a and b.
MixedLinkProblem Problem(std::size_t n, double moveB) {
    MixedLinkProblem problem;
    for (std::int32_t i = 0; i < 41; ++i) {
        problem.toGrid.theta.push_back(-4.0 + 0.2 * i);
        problem.toGrid.weight.push_back(1.0);
    }
    for (std::size_t j = 0; j < n; ++j) {
        MixedItem to;
        to.id = "I" + std::to_string(j + 1);
        to.model = ItemModel::TwoPL;
        to.a = 0.8 + 0.1 * static_cast<double>(j % 5);
        to.b = {-1.6 + 3.2 * static_cast<double>(j) / static_cast<double>(n - 1) + (j == 2 ? moveB : 0.0)};
        MixedItem from = to;
        from.D = 1.7;
        const double noise = 0.03 * std::sin(1.7 * static_cast<double>(j) + 0.4);
        from.a = to.a * A * std::exp(noise) / 1.7;
        from.b = {(to.b[0] - moveB * (j == 2) - K + noise) / A};
        problem.fromAnchors.push_back(from);
        problem.toAnchors.push_back(to);
    }
    for (AnchorCovariance* sigma : {&problem.fromCovariance, &problem.toCovariance}) {
        sigma->given = true;
        for (std::size_t j = 0; j < n; ++j) {
            sigma->parameters.push_back({static_cast<std::int32_t>(j), ItemParameter::Slope, 0});
            sigma->parameters.push_back({static_cast<std::int32_t>(j), ItemParameter::Location, 0});
        }
        const std::size_t m = sigma->parameters.size();
        sigma->matrix.assign(m * m, 0.0);
        for (std::size_t i = 0; i < m; ++i) sigma->matrix[i * m + i] = i % 2 == 0 ? 0.05 * 0.05 : 0.08 * 0.08;
        // The a and b of an item correlate.
        for (std::size_t i = 0; i + 1 < m; i += 2) sigma->matrix[i * m + i + 1] = sigma->matrix[(i + 1) * m + i] = 0.001;
    }
    return problem;
}

double& Value(MixedLinkProblem& problem, std::int32_t side, const AnchorParameter& parameter) {
    MixedItem& item = (side == 0 ? problem.fromAnchors : problem.toAnchors)[static_cast<std::size_t>(parameter.pair)];
    return parameter.which == ItemParameter::Slope ? item.a : item.b[0];
}

// Pair p's differences (a in the logistic metric, b) after linking problem
// again from (startA, startK).
std::vector<double> Differences(const MixedLinkProblem& problem, std::size_t p, double startA, double startK) {
    PreparedLink link;
    PrepareLink(problem, link);
    const MixedMinimum minimum = MinimiseMixed(link, CurveCriterion::StockingLord, -1, startA, startK);
    EXPECT_TRUE(minimum.converged);
    const MixedItem& from = problem.fromAnchors[p];
    const MixedItem& to = problem.toAnchors[p];
    return {to.D * to.a - from.D * from.a / minimum.A, to.b[0] - (minimum.A * from.b[0] + minimum.K)};
}

}  // namespace

TEST(WaldDrift, StatisticIsTheFormulaWrittenOut) {
    MixedLinkProblem problem = Problem(8, 0.0);
    PreparedLink link;
    PrepareLink(problem, link);
    const MixedMinimum best = MinimiseMixed(link, CurveCriterion::StockingLord, -1, A, K);
    ASSERT_TRUE(best.converged);
    DriftRound round;
    round.anchors.resize(problem.fromAnchors.size());
    WaldDriftStatistics(problem, CurveCriterion::StockingLord, best.A, best.K, round);
    for (const std::size_t p : {std::size_t{0}, std::size_t{2}, std::size_t{5}}) {
        SCOPED_TRACE(p);
        // J by central differences of d_p, each estimate moved and the link made again.
        const std::vector<double> d = Differences(problem, p, best.A, best.K);
        double V[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
        for (std::int32_t side = 0; side < 2; ++side) {
            const AnchorCovariance& sigma = side == 0 ? problem.fromCovariance : problem.toCovariance;
            const std::size_t m = sigma.parameters.size();
            std::vector<std::vector<double>> J(2, std::vector<double>(m));
            for (std::size_t j = 0; j < m; ++j) {
                double& value = Value(problem, side, sigma.parameters[j]);
                const double original = value;
                const double h = 1e-5;
                value = original + h;
                const std::vector<double> up = Differences(problem, p, best.A, best.K);
                value = original - h;
                const std::vector<double> down = Differences(problem, p, best.A, best.K);
                value = original;
                for (std::size_t i = 0; i < 2; ++i) J[i][j] = (up[i] - down[i]) / (2.0 * h);
            }
            for (std::size_t r = 0; r < 2; ++r) {
                for (std::size_t c = 0; c < 2; ++c) {
                    for (std::size_t i = 0; i < m; ++i) {
                        for (std::size_t j = 0; j < m; ++j) V[r][c] += J[r][i] * sigma.matrix[i * m + j] * J[c][j];
                    }
                }
            }
        }
        const double det = V[0][0] * V[1][1] - V[0][1] * V[1][0];
        const double W = (d[0] * d[0] * V[1][1] - 2.0 * d[0] * d[1] * V[0][1] + d[1] * d[1] * V[0][0]) / det;
        const DriftAnchor& anchor = round.anchors[p];
        EXPECT_EQ(anchor.waldParameters, 2);
        EXPECT_EQ(anchor.waldDf, 2);
        EXPECT_NEAR(anchor.waldStatistic, W, 1e-6 * W);
        EXPECT_EQ(anchor.waldP, ChiSquareUpperP(anchor.waldStatistic, 2.0));
        EXPECT_EQ(anchor.whyNot, "");
    }
}

TEST(WaldDrift, ASingularCovarianceTestsOnItsRank) {
    // One estimate varies, the TO b of pair 2: each d has one direction of
    // variance (that b directly and through A and K).
    MixedLinkProblem problem = Problem(8, 0.0);
    problem.fromCovariance = AnchorCovariance{};
    problem.toCovariance.parameters = {{1, ItemParameter::Location, 0}};
    problem.toCovariance.matrix = {0.01};
    DriftRound round;
    round.anchors.resize(problem.fromAnchors.size());
    WaldDriftStatistics(problem, CurveCriterion::StockingLord, A, K, round);
    for (const DriftAnchor& anchor : round.anchors) {
        EXPECT_EQ(anchor.waldParameters, 2);
        EXPECT_EQ(anchor.waldDf, 1);
        EXPECT_EQ(anchor.whyNot, "its differences' covariance has rank 1 of 2: tested on 1 degree of freedom");
    }
}

TEST(WaldDrift, TheEngineFlagsAMovedAnchorAndNoOther) {
    MixedLinkProblem problem = Problem(12, 0.6);
    problem.drift.test = DriftTest::Wald;
    LinkAnalysis record;
    ASSERT_TRUE(AnalyseMixedLink(problem, record)) << record.summary.whyNot;
    ASSERT_EQ(record.drift.rounds.size(), 1u);
    const DriftRound& round = record.drift.rounds[0];
    EXPECT_EQ(round.tests, 12);
    EXPECT_EQ(round.flagged, std::vector<std::string>{"I3"});
    EXPECT_LE(round.anchors[2].waldPAdjusted, 0.05);
}
