// The studentized drift test: its statistic by hand and against the formula
// written out from the raw parameters, Holm's rule by hand, which values of
// which models are tested, and the flag of a moved anchor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linking/drift_test.h"
#include "mathlib/distributions.h"

namespace {

AnchorItem Item(ItemModel model, double a, std::vector<double> b, double c = NOT_A_NUMBER) {
    AnchorItem item;
    item.item = 1;
    item.model = model;
    item.parameters.a = a;
    item.parameters.b = std::move(b);
    item.parameters.c = c;
    item.categoryCount = static_cast<std::int32_t>(item.parameters.b.size()) + 1;
    return item;
}

AnchorItem Nominal(std::vector<double> slopes, std::vector<double> intercepts) {
    AnchorItem item;
    item.item = 1;
    item.model = ItemModel::NRM;
    item.categoryCount = static_cast<std::int32_t>(slopes.size());
    item.parameters.slopes = std::move(slopes);
    item.parameters.intercepts = std::move(intercepts);
    return item;
}

DriftInput Pair(const std::string& id, AnchorItem from, AnchorItem to) {
    DriftInput input;
    input.from = id;
    input.to = id;
    input.fromItem = std::move(from);
    input.toItem = std::move(to);
    return input;
}

constexpr double A = 1.25;
constexpr double K = -0.4;

// n 2PL anchors whose TO items are the FROM items carried by (A, K) plus the
// given shifts of b and of log a.
std::vector<DriftInput> TwoParameterAnchors(const std::vector<double>& shiftB, const std::vector<double>& shiftLogA) {
    std::vector<DriftInput> inputs;
    for (std::size_t j = 0; j < shiftB.size(); ++j) {
        const double a = 0.6 + 0.15 * static_cast<double>(j % 6);
        const double b = -1.8 + 0.3 * static_cast<double>(j);
        inputs.push_back(Pair("I" + std::to_string(j + 1), Item(ItemModel::TwoPL, a, {b}),
                              Item(ItemModel::TwoPL, a / A * std::exp(shiftLogA[j]), {A * b + K + shiftB[j]})));
    }
    return inputs;
}

}  // namespace

TEST(DriftTest, StudentizedStatisticByHand) {
    const std::vector<double> values = {0.0, 1.0, 2.0, 3.0, 10.0};
    // Others of 10: mean 1.5, SD sqrt(5/3); times sqrt(1 + 1/4): 5 / sqrt(12).
    EXPECT_NEAR(StudentizedStatistic(values, 4), 1.7 * std::sqrt(12.0), 1e-8 * 1.7 * std::sqrt(12.0));
    // Others of 0: mean 4, SD sqrt(50/3); t = -4 / sqrt(250/12).
    EXPECT_NEAR(StudentizedStatistic(values, 0), -4.0 / std::sqrt(250.0 / 12.0), 1e-8);
    // Values that agree to rounding give no evidence (the SD's floor).
    EXPECT_NEAR(StudentizedStatistic({1.0, 1.0, 1.0, 1.0 + 1e-15}, 3), 0.0, 1e-5);
}

TEST(DriftTest, HolmsRuleByHand) {
    struct Case {
        const char* name;
        std::vector<double> p;
        std::vector<double> adjusted;
    };
    const Case cases[] = {
        // Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1, kept from falling.
        {"four", {0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
        {"capped at 1", {0.5, 0.9}, {1.0, 1.0}},
        {"a value not tested takes no part", {0.02, NAN, 0.01}, {0.02, NAN, 0.02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> adjusted = HolmAdjusted(c.p);
        ASSERT_EQ(adjusted.size(), c.adjusted.size());
        for (std::size_t i = 0; i < adjusted.size(); ++i) {
            if (std::isnan(c.adjusted[i])) {
                EXPECT_TRUE(std::isnan(adjusted[i]));
            } else {
                EXPECT_NEAR(adjusted[i], c.adjusted[i], 1e-15);
            }
        }
    }
}

TEST(DriftTest, StatisticAndPAgreeWithTheFormulaWrittenOut) {
    const std::vector<double> shiftB = {0.05, -0.12, 0.08, 0.02, -0.03, 0.11, -0.07, 0.0, 0.04, -0.09};
    const std::vector<double> shiftLogA = {-0.02, 0.06, 0.01, -0.08, 0.03, 0.0, 0.05, -0.04, 0.07, -0.01};
    const std::vector<DriftInput> inputs = TwoParameterAnchors(shiftB, shiftLogA);
    DriftRound round;
    TestDrift(inputs, A, K, DriftRequest{}, round);
    ASSERT_EQ(round.anchors.size(), inputs.size());
    EXPECT_EQ(round.tests, 20);
    const std::size_t n = inputs.size();
    for (bool location : {true, false}) {
        // d from the raw parameters, then t of each anchor against the others.
        std::vector<double> d;
        for (const DriftInput& input : inputs) {
            const ItemParameters& from = input.fromItem.parameters;
            const ItemParameters& to = input.toItem.parameters;
            d.push_back(location ? to.b[0] - (A * from.b[0] + K) : std::log(to.a) - std::log(from.a / A));
        }
        for (std::size_t p = 0; p < n; ++p) {
            SCOPED_TRACE(testing::Message() << (location ? "location " : "log a ") << p);
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) sum += i == p ? 0.0 : d[i];
            const double mean = sum / (n - 1);
            double squares = 0.0;
            for (std::size_t i = 0; i < n; ++i) squares += i == p ? 0.0 : (d[i] - mean) * (d[i] - mean);
            const double t = (d[p] - mean) / std::sqrt(squares / (n - 2) * (1.0 + 1.0 / (n - 1)));
            const DriftAnchor& anchor = round.anchors[p];
            const double actual = location ? anchor.statistic.location : anchor.statistic.logA;
            EXPECT_NEAR(actual, t, 1e-9 * std::fabs(t));
            EXPECT_EQ(location ? anchor.df.location : anchor.df.logA, n - 2.0);
            EXPECT_EQ(location ? anchor.p.location : anchor.p.logA, StudentTwoSidedP(actual, n - 2.0));
            EXPECT_NEAR(location ? anchor.difference.location : anchor.difference.logA, d[p], 1e-12);
        }
    }
    EXPECT_TRUE(round.flagged.empty());
}

TEST(DriftTest, AMovedAnchorIsFlaggedAndNoOther) {
    std::vector<double> shiftB = {0.05, -0.12, 0.08, 0.02, -0.03, 0.11, -0.07, 0.0, 0.04, -0.09, 0.06, -0.05};
    const std::vector<double> shiftLogA(shiftB.size(), 0.01);
    shiftB[5] += 1.5;
    DriftRound round;
    TestDrift(TwoParameterAnchors(shiftB, shiftLogA), A, K, DriftRequest{}, round);
    EXPECT_EQ(round.flagged, std::vector<std::string>{"I6"});
    EXPECT_LE(round.anchors[5].pAdjusted.location, 0.05);
    EXPECT_TRUE(round.anchors[5].flagged);
    // A stricter rate flags nothing that its adjusted p does not reach.
    DriftRequest strict;
    strict.alpha = round.anchors[5].pAdjusted.location / 2.0;
    TestDrift(TwoParameterAnchors(shiftB, shiftLogA), A, K, strict, round);
    EXPECT_TRUE(round.flagged.empty());
}

TEST(DriftTest, WhichValuesOfWhichModelsAreTested) {
    std::vector<DriftInput> inputs = {
        Pair("2PL", Item(ItemModel::TwoPL, 0.8, {0.2}), Item(ItemModel::TwoPL, 0.62, {-0.1})),
        Pair("3PL", Item(ItemModel::ThreePL, 1.1, {-0.5}, 0.2),
             Item(ItemModel::ThreePL, 0.9, {-1.05}, 0.18)),
        Pair("GRM", Item(ItemModel::GRM, 1.0, {-1.0, 0.0, 1.4}), Item(ItemModel::GRM, 0.83, {-1.6, -0.4, 1.35})),
        Pair("GPCM", Item(ItemModel::GPCM, 0.7, {0.3, -0.2}),
             Item(ItemModel::GPCM, 0.55, {0.02, -0.7})),
        Pair("1PL", Item(ItemModel::OnePL, 1.0, {0.4}), Item(ItemModel::OnePL, 1.0, {0.12})),
        Pair("NRM", Nominal({-1.0, 0.0, 1.0}, {0.2, 0.1, -0.3}), Nominal({-0.8, 0.0, 0.8}, {0.5, 0.1, -0.6})),
    };
    DriftRound round;
    TestDrift(inputs, A, K, DriftRequest{}, round);
    ASSERT_EQ(round.anchors.size(), 6u);
    // The GRM's location is the mean of its boundaries, TO minus carried.
    const double grmTo = (-1.6 - 0.4 + 1.35) / 3.0;
    const double grmCarried = A * (-1.0 + 0.0 + 1.4) / 3.0 + K;
    EXPECT_NEAR(round.anchors[2].difference.location, grmTo - grmCarried, 1e-14);
    EXPECT_NEAR(round.anchors[1].carried.c, 0.2, 0.0);
    EXPECT_NEAR(round.anchors[1].differences.c, 0.18 - 0.2, 1e-15);
    EXPECT_NEAR(round.anchors[1].carried.a, 1.1 / A, 1e-15);
    // Five locations (the nominal anchor has none), four slopes (the 1PL's is not its own).
    EXPECT_EQ(round.tests, 9);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(round.anchors[i].p.logA)) << i;
    EXPECT_TRUE(std::isnan(round.anchors[4].p.logA));
    EXPECT_TRUE(std::isfinite(round.anchors[4].p.location));
    EXPECT_FALSE(round.anchors[5].tested);
    EXPECT_EQ(round.anchors[5].whyNot, "not tested: a nominal item has no location");
    // The nominal anchor is still carried: c*_h = c_h - a_h K / A.
    EXPECT_NEAR(round.anchors[5].carried.intercepts[0], 0.2 - (-1.0) * K / A, 1e-15);
    EXPECT_NEAR(round.anchors[5].carried.slopes[2], 1.0 / A, 1e-15);
    // Two anchors leave a value untested, with the reason.
    inputs.resize(2);
    TestDrift(inputs, A, K, DriftRequest{}, round);
    EXPECT_EQ(round.tests, 0);
    EXPECT_NE(round.anchors[0].whyNot.find("fewer than three anchors"), std::string::npos);
}
