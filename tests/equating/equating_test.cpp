// The equatings: the test curve's slope, the recursion's distribution, the
// identity for identical tests (directly and through a link), the rules at the
// ends of the true-score range, equipercentile and moments on hand-worked
// distributions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "equating/equating.h"
#include "equating_fixture.h"

namespace {

using namespace equatingtest;

EquatingRequest BothEquatings() {
    EquatingRequest request;
    request.toPopulation.weights = NormalAbilityWeights(41, -4.0, 4.0, 0.0, 1.0);
    request.fromPopulation.kind = PopulationKind::Quadrature;
    request.fromPopulation.weights = QuadratureAbilityWeights(21, 0.4, 1.2);
    request.syntheticWeight = 0.3;
    return request;
}

TEST(TestExpectedScore, SlopeIsTheDerivativeOfTheScoreForEveryModel) {
    for (const MixedItem& item : EveryModelTest()) {
        SCOPED_TRACE("model " + std::to_string(static_cast<int>(item.model)));
        for (double theta : {-2.0, 0.3, 1.9}) {
            const double h = 1e-5;
            double score = 0, slope = 0, above = 0, below = 0, ignored = 0;
            TestExpectedScore({item}, theta, score, slope);
            TestExpectedScore({item}, theta + h, above, ignored);
            TestExpectedScore({item}, theta - h, below, ignored);
            EXPECT_NEAR(slope, (above - below) / (2 * h), 1e-8);
            EXPECT_GT(slope, 0.0);
        }
    }
}

TEST(ScoreDistribution, HandWorkedCaseAtTheItemsLocation) {
    // At theta = 0.7: the 2PL item right with 1/2, the 3PL with c = 1/2 right with
    // 3/4, the GPCM item with both steps at theta in each category with 1/3.
    // Two dichotomous items: 1/8, 1/2, 3/8; with the GPCM item each of those spread
    // over three scores with 1/3.
    const std::vector<MixedItem> items = {
        Dichotomous(ItemModel::TwoPL, 1.7, 1.3, 0.7),
        Dichotomous(ItemModel::ThreePL, 1.0, 0.6, 0.7, 0.5),
        Polytomous(ItemModel::GPCM, 1.7, 0.8, {0.7, 0.7}),
    };
    std::vector<double> distribution;
    ScoreDistributionScratch scratch;
    ScoreDistribution(items, 0.7, distribution, scratch);
    const std::vector<double> expected = {0.125 / 3, 0.625 / 3, 1.0 / 3, 0.875 / 3, 0.375 / 3};
    ASSERT_EQ(distribution.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) EXPECT_NEAR(distribution[s], expected[s], 1e-15) << s;
}

TEST(ScoreDistribution, EveryBitAsTheRecursionWrittenOut) {
    // The recursion as written in the books: each score's probability before the
    // item added times P_h to the score h above it, scores from the highest down.
    // Far out, where most scores underflow to 0, and in between; items of every
    // model and of up to 12 categories.
    std::vector<MixedItem> items = EveryModelTest();
    for (const MixedItem& item : EveryModelTest()) items.push_back(CarriedOnto(item, 0.8, 0.5));
    items.push_back(Polytomous(ItemModel::GRM, 1.7, 2.0, {-3, -2.5, -2, -1.5, -1, -.5, 0, .5, 1, 1.5, 2}));
    const std::vector<MixedItem> once = items;
    for (std::int32_t copy = 0; copy < 5; ++copy) items.insert(items.end(), once.begin(), once.end());
    for (double theta : {-40.0, -6.0, -1.3, 0.0, 0.8, 4.0, 40.0}) {
        SCOPED_TRACE("theta " + std::to_string(theta));
        std::vector<double> expected(static_cast<std::size_t>(MaximumScore(items)) + 1, 0.0);
        expected[0] = 1.0;
        std::int32_t reached = 0;
        for (const MixedItem& item : items) {
            const std::int32_t m = CategoryCount(item);
            std::vector<double> p(static_cast<std::size_t>(m));
            CategoryProbabilities(item, theta, p.data());
            for (std::int32_t s = reached; s >= 0; --s) {
                const double before = expected[s];
                expected[s] = before * p[0];
                for (std::int32_t h = 1; h < m; ++h) expected[s + h] += before * p[h];
            }
            reached += m - 1;
        }
        std::vector<double> distribution;
        ScoreDistributionScratch scratch;
        ScoreDistribution(items, theta, distribution, scratch);
        ASSERT_EQ(distribution.size(), expected.size());
        for (std::size_t s = 0; s < expected.size(); ++s) {
            ASSERT_EQ(std::memcmp(&distribution[s], &expected[s], sizeof(double)), 0)
                << s << ": " << distribution[s] << " against " << expected[s];
        }
    }
}

TEST(ScoreDistribution, SumsToOneWithTheExpectedScoreAsItsMean) {
    std::vector<MixedItem> items = EveryModelTest();
    for (const MixedItem& item : EveryModelTest()) items.push_back(CarriedOnto(item, 0.8, 0.5));
    for (double theta : {-6.0, -1.3, 0.0, 0.8, 4.0}) {
        SCOPED_TRACE("theta " + std::to_string(theta));
        std::vector<double> distribution;
        ScoreDistributionScratch scratch;
        ScoreDistribution(items, theta, distribution, scratch);
        ASSERT_EQ(distribution.size(), static_cast<std::size_t>(MaximumScore(items)) + 1);
        double sum = 0.0, mean = 0.0;
        for (std::size_t s = 0; s < distribution.size(); ++s) {
            EXPECT_GE(distribution[s], 0.0);
            sum += distribution[s];
            mean += s * distribution[s];
        }
        double expected = 0, slope = 0;
        TestExpectedScore(items, theta, expected, slope);
        EXPECT_NEAR(sum, 1.0, 1e-12);
        EXPECT_NEAR(mean, expected, 1e-12);
    }
}

// Every FROM score's equivalents are the score itself.
void ExpectIdentity(const EquatingResult& result) {
    const double maximum = result.fromMaximum;
    ASSERT_EQ(result.toMaximum, result.fromMaximum);
    std::int32_t solved = 0;
    for (std::int32_t x = 0; x <= result.fromMaximum; ++x) {
        SCOPED_TRACE("score " + std::to_string(x));
        EXPECT_NE(result.trueScoreRule[x], TrueScoreRule::Unreachable);
        if (result.trueScoreRule[x] == TrueScoreRule::Theta) ++solved;
        EXPECT_NEAR(result.trueScore[x], x, 1e-9 * maximum);
        EXPECT_NEAR(result.observedScore[x], x, 1e-9);
    }
    EXPECT_EQ(solved, result.fromMaximum - 1);   // 0 by the linear rule, the maximum by its own
    EXPECT_NEAR(result.equatedMoments.mean, result.toMoments.mean, 1e-9);
    EXPECT_NEAR(result.equatedMoments.sd, result.toMoments.sd, 1e-9);
}

TEST(Equate, IdenticalTestsWithNoTransformationEquateToTheIdentity) {
    const std::vector<MixedItem> test = EveryModelTest();
    ExpectIdentity(Equate(BothEquatings(), test, test, 1.0, 0.0));
}

TEST(Equate, TestsThatTheLinkMakesIdenticalEquateToTheIdentity) {
    // FROM is TO carried back onto the FROM scale; the link carries it onto TO again,
    // and carries the FROM population with it.
    const double A = 1.25, K = -0.4;
    std::vector<MixedItem> to = EveryModelTest();
    to[0].c = 0.0;   // no asymptotes, so that score 0 goes to the TO curve's lower limit 0
    std::vector<MixedItem> from;
    for (const MixedItem& item : to) from.push_back(CarriedOnto(item, 1.0 / A, -K / A));
    ExpectIdentity(Equate(BothEquatings(), from, to, A, K));
}

TEST(Equate, TOScoresAsFROMScoresAreTheTestsExchanged) {
    // With the identity link, converting TO scores onto FROM is converting FROM
    // scores onto TO with the tests, the populations and the synthetic weight
    // exchanged; a link moves the thetas but not the equivalents.
    std::vector<MixedItem> from = EveryModelTest(), to;
    for (const MixedItem& item : EveryModelTest()) to.push_back(CarriedOnto(item, 0.8, 0.3));
    to.pop_back();   // maximum 11 against 14
    EquatingRequest toFrom = BothEquatings();
    toFrom.direction = EquatingDirection::ToFrom;
    EquatingRequest exchanged = BothEquatings();
    std::swap(exchanged.toPopulation, exchanged.fromPopulation);
    exchanged.syntheticWeight = 1.0 - toFrom.syntheticWeight;
    const EquatingResult result = Equate(toFrom, from, to, 1.0, 0.0);
    const EquatingResult expected = Equate(exchanged, to, from, 1.0, 0.0);
    ASSERT_EQ(result.trueScore.size(), 12u);
    ASSERT_EQ(result.observedScore.size(), 12u);
    EXPECT_EQ(result.trueScoreRule, expected.trueScoreRule);
    for (std::size_t y = 0; y < 12; ++y) {
        SCOPED_TRACE("score " + std::to_string(y));
        if (!std::isnan(expected.theta[y])) {
            EXPECT_NEAR(result.theta[y], expected.theta[y], 1e-12);
        }
        EXPECT_NEAR(result.trueScore[y], expected.trueScore[y], 1e-12);
        EXPECT_NEAR(result.observedScore[y], expected.observedScore[y], 1e-12);
    }
    EXPECT_NEAR(result.equatedMoments.mean, expected.equatedMoments.mean, 1e-12);
    EXPECT_NEAR(result.equatedMoments.sd, expected.equatedMoments.sd, 1e-12);

    // FROM items carried back by a link that brings them onto TO again.
    std::vector<MixedItem> back;
    for (const MixedItem& item : from) back.push_back(CarriedOnto(item, 1.0 / 1.3, 0.4 / 1.3));
    const EquatingResult linked = Equate(toFrom, back, to, 1.3, -0.4);
    for (std::size_t y = 0; y < 12; ++y) {
        SCOPED_TRACE("linked score " + std::to_string(y));
        EXPECT_NEAR(linked.trueScore[y], result.trueScore[y], 1e-9);
    }
}

TEST(Equate, TrueScoreRulesAtTheEndsOfTheRange) {
    struct Case {
        const char* name;
        std::vector<MixedItem> from;
        std::vector<MixedItem> to;
        std::vector<TrueScoreRule> rules;
        std::vector<double> fixedScores;   // the equivalents given by a rule; NaN where a theta gives it
    };
    using R = TrueScoreRule;
    const double solved = NAN;
    auto threePL = [](double c) { return Dichotomous(ItemModel::ThreePL, 1.7, 1.0, 0.0, c); };
    const std::vector<Case> cases = {
        // FROM asymptotes 1.2, TO 0.6: scores 0 and 1 by 0.6 / 1.2 = 1/2 a point.
        {"Kolen's rule below the FROM asymptotes", {threePL(0.4), threePL(0.4), threePL(0.4)},
         {threePL(0.2), threePL(0.2), threePL(0.2)}, {R::Linear, R::Linear, R::Theta, R::Maximum},
         {0.0, 0.5, solved, 3.0}},
        // Ten c of 0.2 sum to just below 2 in double precision; score 2 is at the sum
        // and goes by Kolen's rule, 1 / 2 a point onto the TO asymptotes' 1.
        {"a score at the FROM asymptotes' sum within rounding", std::vector<MixedItem>(10, threePL(0.2)),
         std::vector<MixedItem>(10, threePL(0.1)),
         {R::Linear, R::Linear, R::Linear, R::Theta, R::Theta, R::Theta, R::Theta, R::Theta, R::Theta, R::Theta,
          R::Maximum},
         {0.0, 0.5, 1.0, solved, solved, solved, solved, solved, solved, solved, 10.0}},
        // No FROM asymptotes: score 0 onto the TO asymptotes' sum 0.25 + 0.5.
        {"score 0 onto the TO lower limit", {Dichotomous(ItemModel::TwoPL, 1.0, 1.0, 0.0), threePL(0.0)},
         {threePL(0.25), threePL(0.5), Dichotomous(ItemModel::OnePL, 1.0, 1.0, 1.0)},
         {R::Linear, R::Theta, R::Maximum}, {0.75, solved, 3.0}},
        // A nominal item that is at most in category 1 below, category 0 above, and all but
        // never in category 2: its expected score stays below 1.
        {"a score that the curve never reaches", {Nominal({1.0, -1.0, 0.0}, {0.0, 0.0, -50.0})},
         {Polytomous(ItemModel::GPCM, 1.0, 1.0, {0.0, 0.0})}, {R::Linear, R::Unreachable, R::Maximum},
         {0.0, NAN, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EquatingRequest request = BothEquatings();
        request.observedScore = false;
        const EquatingResult result = Equate(request, c.from, c.to, 1.0, 0.0);
        ASSERT_EQ(result.trueScoreRule, c.rules);
        for (std::size_t x = 0; x < c.rules.size(); ++x) {
            SCOPED_TRACE("score " + std::to_string(x));
            if (c.rules[x] == R::Theta) {
                double score = 0, slope = 0;
                TestExpectedScore(c.from, result.theta[x], score, slope);
                EXPECT_NEAR(score, static_cast<double>(x), 1e-10 * result.fromMaximum);
                continue;
            }
            EXPECT_TRUE(std::isnan(result.theta[x]));
            if (std::isnan(c.fixedScores[x])) {
                EXPECT_TRUE(std::isnan(result.trueScore[x]));
            } else {
                EXPECT_DOUBLE_EQ(result.trueScore[x], c.fixedScores[x]);
            }
        }
        EXPECT_TRUE(result.observedScore.empty());
    }
}

TEST(Equate, TheLowestCrossingOfTheCurveWhereverItLies) {
    struct Case {
        const char* name;
        std::vector<MixedItem> from;
        double below;   // every crossing reported lies in (below, above)
        double above;
        std::vector<double> exact;   // a theta known by symmetry, per score; NaN where none is
    };
    // Each nominal item is in category 2 between theta 10 and 12 and in category 1
    // above: the curve rises to nearly 4 there and falls back to 2. Scores 1 ... 3
    // cross on the way up and 3 again near 11.8; at 10 categories 0 and 2 are
    // equally likely, so score 2 is at theta 10 exactly.
    const MixedItem hump = Nominal({0.0, 10.0, 5.0}, {0.0, -110.0, -50.0});
    // Items far out, where no fixed grid reaches: score 1 at their location.
    const MixedItem far = Dichotomous(ItemModel::TwoPL, 1.0, 1.0, 3e13);
    const std::vector<Case> cases = {
        {"a curve that rises and falls between 8 and 16", {hump, hump}, 9.5, 10.5, {NAN, NAN, 10.0, NAN}},
        {"a rising curve beyond 2^40", {far, far}, 3e13 - 1.0, 3e13 + 1.0, {NAN, 3e13, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EquatingRequest request = BothEquatings();
        request.observedScore = false;
        const EquatingResult result = Equate(request, c.from, c.from, 1.0, 0.0);
        for (std::int32_t x = 1; x < result.fromMaximum; ++x) {
            SCOPED_TRACE("score " + std::to_string(x));
            ASSERT_EQ(result.trueScoreRule[x], TrueScoreRule::Theta);
            const double theta = result.theta[x];
            EXPECT_GT(theta, c.below);
            EXPECT_LT(theta, c.above);
            if (!std::isnan(c.exact[x])) {
                EXPECT_NEAR(theta, c.exact[x], 1e-9 * std::fabs(c.exact[x]));
            }
            double score = 0, slope = 0;
            TestExpectedScore(c.from, theta, score, slope);
            EXPECT_NEAR(score, static_cast<double>(x), 1e-10 * result.fromMaximum);
            EXPECT_NEAR(result.trueScore[x], static_cast<double>(x), 1e-10 * result.fromMaximum);
        }
    }
}

TEST(EquipercentileEquivalents, HandWorkedDistributions) {
    struct Case {
        const char* name;
        std::vector<double> f;
        std::vector<double> g;
        std::vector<double> equivalents;
    };
    const std::vector<Case> cases = {
        // x = 0: P = 0.1, e = -0.5 + 0.1 / 0.5; x = 1: P = 0.35, e = -0.5 + 0.35 / 0.5;
        // x = 2: P = 0.75, e = 0.5 + 0.25 / 0.5.
        {"rank above and below one half", {0.2, 0.3, 0.5}, {0.5, 0.5}, {-0.3, 0.2, 1.0}},
        // A TO score of probability 0 is stepped over: P = 0.75 is reached at y = 2.
        {"an empty TO score", {0.5, 0.5}, {0.5, 0.0, 0.5}, {0.0, 2.0}},
        // A FROM score of probability 0 at the top has rank 1: the top of the TO range.
        {"rank 1", {0.5, 0.5, 0.0}, {0.5, 0.5}, {0.0, 1.0, 1.5}},
        // Rank 0 at the bottom: the bottom of the TO range.
        {"rank 0", {0.0, 1.0}, {0.25, 0.75}, {-0.5, 0.5 + 0.25 / 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> equivalents = EquipercentileEquivalents(c.f, c.g);
        ASSERT_EQ(equivalents.size(), c.equivalents.size());
        for (std::size_t x = 0; x < equivalents.size(); ++x) EXPECT_NEAR(equivalents[x], c.equivalents[x], 1e-15);
    }
}

TEST(EquipercentileEquivalents, IdenticalDistributionsWithFarTailsGiveTheIdentity) {
    // Tails far below the rounding of the cumulative sums near 1.
    std::vector<double> f = {1e-30, 1e-12, 0.2, 0.5, 0.3 - 2e-12, 1e-12, 1e-30};
    const std::vector<double> equivalents = EquipercentileEquivalents(f, f);
    for (std::size_t x = 0; x < f.size(); ++x) EXPECT_NEAR(equivalents[x], static_cast<double>(x), 1e-12) << x;
}

TEST(DistributionMoments, HandWorkedMoments) {
    // Scores 0, 1, 2 with 1/4, 1/2, 1/4: mean 1, variance 1/2, no skew, kurtosis
    // (1/4 + 1/4) / (1/2)^2 = 2.
    const ScoreMoments symmetric = DistributionMoments({0.25, 0.5, 0.25}, {});
    EXPECT_DOUBLE_EQ(symmetric.mean, 1.0);
    EXPECT_DOUBLE_EQ(symmetric.sd, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(symmetric.skewness, 0.0);
    EXPECT_DOUBLE_EQ(symmetric.kurtosis, 2.0);
    // Values 0 and 3 with 3/4 and 1/4: mean 3/4, variance 27/16, third central moment
    // 3/4 (-3/4)^3 + 1/4 (9/4)^3 = 81/32, skewness 81/32 / (27/16)^1.5 = 2 / sqrt(3).
    const ScoreMoments skewed = DistributionMoments({0.75, 0.25}, {0.0, 3.0});
    EXPECT_DOUBLE_EQ(skewed.mean, 0.75);
    EXPECT_DOUBLE_EQ(skewed.sd, std::sqrt(27.0 / 16.0));
    EXPECT_NEAR(skewed.skewness, 2.0 / std::sqrt(3.0), 1e-15);
}

}  // namespace
