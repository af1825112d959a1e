// The linking analysis on small run states: moment constants by hand, every
// method on an exactly transformed case, the jackknife of an exact case and of
// one with a moved anchor, the double response functions against the model's
// formulas written out, and input that is not a number.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/link_analysis.h"
#include "analysis/link_problem.h"
#include "criterion/criterion_fixture.h"
#include "criterion/model_formulas.h"

using namespace criteriontest;

namespace {

constexpr double LINK_A = 1.3;
constexpr double LINK_K = -0.4;

// A finished run whose outcome is (A, K).
void Finish(RunState& state, float A, float K) {
    state.outcome.complete = true;
    state.outcome.startA = A;
    state.outcome.startK = K;
    state.outcome.A = A;
    state.outcome.K = K;
}

// count anchors of the model, FROM = TO carried back by (LINK_A, LINK_K), so that
// FROM carried onto TO with them is TO: a = A a_TO, b = (b_TO - K)/A. Values are
// chosen exactly representable after the carry where it matters little; the
// tolerance covers float storage.
std::unique_ptr<RunState> ExactCase(char model, std::int32_t icc, std::int32_t count) {
    auto state = MakeState(model, icc, 21);
    std::vector<std::int32_t> items;
    for (std::int32_t j = 1; j <= count; ++j) {
        const float a = 0.7f + 0.1f * static_cast<float>(j % 5);
        const float b = -1.8f + 0.35f * static_cast<float>(j);
        if (model == 'N') {
            SetNominalItem(state->toItems, j, {{-a, 0.2f}, {0.1f, -0.3f + 0.05f * j}, {a, 0.1f}});
            const float A = static_cast<float>(LINK_A), K = static_cast<float>(LINK_K);
            SetNominalItem(state->fromItems, j,
                           {{-a * A, 0.2f + -a * K}, {0.1f * A, -0.3f + 0.05f * j + 0.1f * K}, {a * A, 0.1f + a * K}});
        } else if (model == 'G') {
            SetGradedItem(state->toItems, j, a, {b - 0.8f, b, b + 0.9f});
            const auto back = [](float x) { return static_cast<float>((x - LINK_K) / LINK_A); };
            SetGradedItem(state->fromItems, j, static_cast<float>(a * LINK_A), {back(b - 0.8f), back(b), back(b + 0.9f)});
        } else {
            const float c = icc == 3 ? 0.15f : 0.0f;
            SetDichotomousItem(state->toItems, j, icc == 1 ? 1.0f : a, b, c);
            SetDichotomousItem(state->fromItems, j, icc == 1 ? 1.0f : static_cast<float>(a * LINK_A),
                               static_cast<float>((b - LINK_K) / (icc == 1 ? 1.0 : LINK_A)), c);
        }
        items.push_back(j);
    }
    state->spec.toItemCount = state->spec.fromItemCount = count;
    for (std::int32_t j : items) {
        state->toAnchors.isAnchor[j - 1] = state->fromAnchors.isAnchor[j - 1] = 1;
        state->fromAnchors.pairedToItem[j - 1] = j;
    }
    Finish(*state, 1.0f, 0.0f);
    return state;
}

}  // namespace

TEST(LinkAnalysis, MomentConstantsOfASmallCaseByHand) {
    // FROM slopes 1, 2 and difficulties -1, 1; TO slopes 0.5, 1 and difficulties
    // 0, 4: mean/mean A = 1.5/0.75 = 2, K = 2 - 2*0 = 2; mean/sigma A = SD(0, 4) /
    // SD(-1, 1) = 2.828427/1.414214 = 2, K = 2. A third pair (1, 0) / (1, 1) gives
    // FROM means 4/3, 0 and TO means 2.5/3, 5/3: A = 1.6, K = 5/3; SDs of (-1, 1, 0)
    // = 1 and of (0, 4, 1) = sqrt(13/3): A = 2.0816660, K = 5/3.
    auto state = MakeState('D', 2, 9);
    SetDichotomousItem(state->fromItems, 1, 1.0f, -1.0f);
    SetDichotomousItem(state->fromItems, 2, 2.0f, 1.0f);
    SetDichotomousItem(state->fromItems, 3, 1.0f, 0.0f);
    SetDichotomousItem(state->toItems, 1, 0.5f, 0.0f);
    SetDichotomousItem(state->toItems, 2, 1.0f, 4.0f);
    SetDichotomousItem(state->toItems, 3, 1.0f, 1.0f);
    SetAnchors(*state, 3, {1, 2, 3});
    Finish(*state, 1.6f, 1.6f);
    const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{true, false, false});
    ASSERT_TRUE(analysis.meanMean.defined);
    ASSERT_TRUE(analysis.meanSigma.defined);
    EXPECT_NEAR(analysis.meanMean.estimate.A, 1.6, 1e-12);
    EXPECT_NEAR(analysis.meanMean.estimate.K, 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(analysis.meanSigma.estimate.A, std::sqrt(13.0 / 3.0), 1e-12);
    EXPECT_NEAR(analysis.meanSigma.estimate.K, 5.0 / 3.0, 1e-12);
}

TEST(LinkAnalysis, EveryMethodFindsAnExactTransformation) {
    struct Case {
        const char* name;
        char model;
        std::int32_t icc;
        bool moments;
    };
    const std::vector<Case> cases = {
        {"2PL", 'D', 2, true}, {"3PL", 'D', 3, true}, {"graded", 'G', 0, true}, {"nominal", 'N', 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = ExactCase(c.model, c.icc, 6);
        const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{});
        std::vector<const MethodResult*> methods = {&analysis.refined, &analysis.stockingLord};
        if (c.moments) {
            methods.insert(methods.end(), {&analysis.meanMean, &analysis.meanSigma, &analysis.haebara});
        } else {
            EXPECT_FALSE(analysis.meanMean.defined);
            EXPECT_FALSE(analysis.haebara.defined);
            EXPECT_FALSE(analysis.meanMean.whyNot.empty());
        }
        for (const MethodResult* method : methods) {
            ASSERT_TRUE(method->defined) << method->whyNot;
            EXPECT_NEAR(method->estimate.A, LINK_A, 2e-6);
            EXPECT_NEAR(method->estimate.K, LINK_K, 2e-6);
        }
        EXPECT_LT(analysis.refined.estimate.criterion, 1e-12);
        ASSERT_FALSE(analysis.stability.minima.empty());
        EXPECT_TRUE(analysis.stability.runIsLowest);
    }
}

TEST(LinkAnalysis, OneParameterModelKeepsA) {
    auto state = ExactCase('D', 1, 5);
    const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{});
    for (const MethodResult* method : {&analysis.refined, &analysis.meanMean, &analysis.meanSigma, &analysis.haebara}) {
        ASSERT_TRUE(method->defined) << method->whyNot;
        EXPECT_EQ(method->estimate.A, 1.0);
        EXPECT_NEAR(method->estimate.K, LINK_K, 2e-6);
    }
    EXPECT_EQ(analysis.jackknife.seA, 0.0);
}

TEST(LinkAnalysis, JackknifeOfAnExactCaseHasNoError) {
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 2, 6);
        const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{false, true, false});
        ASSERT_TRUE(analysis.jackknife.defined) << analysis.jackknife.whyNot;
        EXPECT_EQ(analysis.jackknife.n, 6);
        EXPECT_NEAR(analysis.jackknife.seA, 0.0, 1e-6);
        EXPECT_NEAR(analysis.jackknife.seK, 0.0, 1e-6);
        for (const AnchorPair& pair : analysis.pairs) {
            EXPECT_NEAR(pair.leaveOutA, LINK_A, 2e-6);
            EXPECT_FALSE(pair.marked);
        }
    }
}

TEST(LinkAnalysis, JackknifeMarksAMovedAnchor) {
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 2, 12);
        // FROM item 5 drifts by 0.8 in location (nominal: its intercepts).
        if (model == 'N') {
            for (std::int32_t h = 0; h < 3; ++h) state->fromItems.location[4][h] += 0.8f * state->fromItems.nominalSlope[4][h];
        } else {
            for (std::int32_t k = 0; k < 3; ++k) state->fromItems.location[4][k] += 0.8f;
        }
        Finish(*state, static_cast<float>(LINK_A), static_cast<float>(LINK_K));
        const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{false, true, false});
        ASSERT_TRUE(analysis.jackknife.defined) << analysis.jackknife.whyNot;
        EXPECT_GT(analysis.jackknife.seK, 0.0);
        for (const AnchorPair& pair : analysis.pairs) {
            EXPECT_EQ(pair.marked, pair.fromItem == 5) << pair.fromItem;
        }
        EXPECT_GT(analysis.pairs[4].share, 0.5);
    }
}

TEST(LinkAnalysis, LeaveOutMinimaOfTheModelsPolynomialEqualTheGeneralMinimisersOnTheModel) {
    // Every model on a noisy case (each FROM anchor moved a little): each pair's
    // leave-one-out minimum of the second-order model, from its polynomial in
    // (1/A, K/A), against the general minimiser on the same model evaluated at
    // every point, with the model expanded at the refined minimum (as the
    // report has it) and 3e-4 from it (as the picture has it). The one-parameter
    // model keeps A exactly.
    struct Case {
        const char* name;
        char model;
        std::int32_t icc;
    };
    const std::vector<Case> cases = {
        {"1PL", 'D', 1}, {"2PL", 'D', 2}, {"3PL", 'D', 3}, {"graded", 'G', 0}, {"nominal", 'N', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::int32_t COUNT = 10;
        auto state = ExactCase(c.model, c.icc, COUNT);
        for (std::int32_t j = 0; j < COUNT; ++j) {
            const float move = 0.25f * static_cast<float>(std::sin(1.7 * j + 0.3));
            for (std::int32_t k = 0; k < 3; ++k) {
                state->fromItems.location[j][k] += c.model == 'N' ? move * state->fromItems.nominalSlope[j][k] : move;
            }
        }
        LinkProblem problem;
        BuildLinkProblem(*state, false, problem);
        const MinimisationResult refined = MinimiseExact(problem, LinkCriterion::Run, -1, 1.0, 0.0, nullptr);
        ASSERT_TRUE(refined.converged) << refined.whyNot;
        ASSERT_GT(refined.estimate.criterion, 1e-6);   // noisy: no exact link
        for (double offset : {0.0, 3e-4}) {
            SCOPED_TRACE(offset);
            TermsAt expansion;
            expansion.A = refined.estimate.A + (problem.holdA ? 0.0 : offset);
            expansion.K = refined.estimate.K - offset;
            EvaluateTerms(problem, LinkCriterion::Run, expansion.A, expansion.K, -1, expansion.terms, &expansion.pairs);
            for (std::int32_t p = 0; p < problem.pairCount; ++p) {
                const MinimisationResult fast =
                    LeaveOutModelMinimum(problem, expansion, p, refined.estimate.A, refined.estimate.K, false);
                const MinimisationResult general =
                    LeaveOutModelMinimum(problem, expansion, p, refined.estimate.A, refined.estimate.K, true);
                ASSERT_TRUE(fast.converged) << fast.whyNot;
                ASSERT_TRUE(general.converged) << general.whyNot;
                const MinimisationResult again =
                    LeaveOutModelMinimum(problem, expansion, p, fast.estimate.A, fast.estimate.K, true);
                // The general minimiser stops where the decrease a Newton step
                // promises is below 1e-13 of the criterion, which leaves its
                // coefficients up to about 2e-8 (relative) from the minimum on
                // these flat criteria; restarted from the polynomial's minimum it
                // takes no step, and the criterion there is no higher.
                EXPECT_EQ(again.iterations, 0);
                EXPECT_LE(fast.estimate.criterion, general.estimate.criterion * (1.0 + 1e-13));
                EXPECT_NEAR(fast.estimate.A, general.estimate.A, 5e-8 * std::fabs(general.estimate.A));
                EXPECT_NEAR(fast.estimate.K, general.estimate.K, 5e-8 * (1.0 + std::fabs(general.estimate.K)));
                if (problem.holdA) {
                    EXPECT_EQ(fast.estimate.A, problem.heldA);
                }
            }
        }
    }
}

TEST(LinkAnalysis, FewerThanThreePairsGiveNoLinkingError) {
    auto state = ExactCase('D', 2, 2);
    const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{});
    EXPECT_FALSE(analysis.jackknife.defined);
    EXPECT_NE(analysis.jackknife.whyNot.find("no linking error"), std::string::npos);
}

TEST(ModelFormulas, DoubleInstantiationMatchesTheModelWrittenOut) {
    // 3PL: c + (1 - c)/(1 + exp(-a(theta - b))); nominal: exp(z_h)/sum exp(z_l).
    for (double theta : {-3.0, -0.25, 0.0, 1.7}) {
        SCOPED_TRACE(theta);
        const double a = 1.4, b = 0.3, c = 0.2;
        const double expected = c + (1.0 - c) / (1.0 + std::exp(-a * (theta - b)));
        EXPECT_NEAR(LogisticFromExponent(LogisticExponent(theta, a, b), c, 3), expected, 1e-15);
        EXPECT_NEAR(LogisticFromExponent(LogisticExponent(theta, a, b), 0.0, 2),
                    1.0 / (1.0 + std::exp(-a * (theta - b))), 1e-15);
        // FROM item carried with (A, K) equals the item at (theta - K)/A.
        const double A = 1.2, K = -0.5, u = (theta - K) / A;
        EXPECT_NEAR(LogisticFromExponent(LogisticExponent(theta, TransformedSlope(a, A), TransformedLocation(b, A, K)),
                                         0.0, 2),
                    1.0 / (1.0 + std::exp(-a * (u - b))), 1e-14);
        const double slope[3] = {-1.0, 0.2, 0.9}, intercept[3] = {0.5, -0.1, 0.3};
        double exponential[3], probability[3], sum = 0.0;
        for (int h = 0; h < 3; ++h) {
            double s, i;
            NominalTermsOnTo(slope[h], intercept[h], A, K, s, i);
            exponential[h] = NominalExponential(s * theta + i);
            sum += std::exp(slope[h] * u + intercept[h]);
        }
        DivideBySum(exponential, 3, probability);
        for (int h = 0; h < 3; ++h) {
            EXPECT_NEAR(probability[h], std::exp(slope[h] * u + intercept[h]) / sum, 1e-14);
        }
        double score = 0.0;
        const double boundary[2] = {0.8, 0.3};
        AddGradedScore(3, [&](std::int32_t k) { return boundary[k - 1]; }, score);
        EXPECT_NEAR(score, 1.0 + 0.8 + 0.3, 1e-15);
    }
}

TEST(LinkAnalysis, InputThatIsNotANumberGivesNaNAndReasons) {
    struct Case {
        const char* name;
        void (*spoil)(RunState&);
    };
    const std::vector<Case> cases = {
        {"slope NaN", [](RunState& s) { s.fromItems.slope[2] = std::nanf(""); }},
        {"location infinite", [](RunState& s) { s.toItems.location[1][0] = INFINITY; }},
        {"run A NaN", [](RunState& s) { s.outcome.A = std::nanf(""); }},
        {"run K infinite", [](RunState& s) { s.outcome.K = -INFINITY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = ExactCase('D', 3, 5);
        c.spoil(*state);
        const LinkAnalysis analysis = AnalyseLink(*state, AnalysisParts{});
        EXPECT_FALSE(analysis.refined.defined);
        EXPECT_FALSE(analysis.refined.whyNot.empty());
        EXPECT_TRUE(std::isnan(analysis.refined.estimate.A));
        EXPECT_FALSE(analysis.jackknife.defined);
        EXPECT_FALSE(analysis.jackknife.whyNot.empty());
        EXPECT_FALSE(analysis.haebara.defined && !std::isfinite(analysis.haebara.estimate.A));
        for (const AnchorPair& pair : analysis.pairs) EXPECT_TRUE(std::isnan(pair.leaveOutA));
        const std::vector<double> terms = CriterionContributions(*state, 1.0, 0.0);
        EXPECT_EQ(terms.size(), 21u);
    }
}

TEST(LinkAnalysis, ExpectedScoresAndContributionsAtTheExactLink) {
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 2, 4);
        for (double theta : {-2.0, 0.5}) {
            EXPECT_NEAR(AnchorExpectedScore(*state, FROM_TEST, LINK_A, LINK_K, theta),
                        AnchorExpectedScore(*state, TO_TEST, LINK_A, LINK_K, theta), 1e-6);
        }
        for (double term : CriterionContributions(*state, LINK_A, LINK_K)) EXPECT_LT(term, 1e-12);
    }
}

TEST(LinkAnalysis, BatchedExpectedScoresEqualThePointByPointOnes) {
    // Thetas exactly on first + i*step (the multiplication path, restarts
    // included, no residual), evenly spaced ones off it by rounding (the
    // residual series, small and with float rounding), and uneven ones (point by
    // point), for both tests before and after a transformation.
    std::vector<double> exact(161), even(161), rounded(161);
    const std::vector<double> uneven = {-6.0, -3.1, -2.95, -0.4, 0.0, 0.3, 1.9, 2.0, 5.5};
    for (std::int32_t i = 0; i < 161; ++i) {
        exact[i] = -4.0 + i * (8.0 / 160.0);
        even[i] = -4.0 + 8.0 * i / 160.0;
        rounded[i] = static_cast<float>(even[i]);
    }
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 3, 7);
        for (const std::vector<double>* thetas : std::vector<const std::vector<double>*>{&exact, &even, &rounded, &uneven}) {
            for (std::int32_t test : {TO_TEST, FROM_TEST}) {
                for (const auto& [A, K] : {std::pair{1.0, 0.0}, std::pair{0.45, 2.5}}) {
                    const std::vector<double> scores = AnchorExpectedScores(*state, test, A, K, *thetas);
                    ASSERT_EQ(scores.size(), thetas->size());
                    for (std::size_t i = 0; i < scores.size(); ++i) {
                        const double single = AnchorExpectedScore(*state, test, A, K, (*thetas)[i]);
                        EXPECT_NEAR(scores[i], single, 1e-12 * (1.0 + std::fabs(single))) << (*thetas)[i];
                    }
                }
            }
        }
    }
}

TEST(LinkAnalysis, PictureFromTheRunsPointAgreesWithTheExactRefinement) {
    // A run that stopped 3e-4 from the minimum: the picture's refined minimum and
    // leave-one-out minima, from the model about the run's own A and K, agree
    // with the report's exact ones far below the run's own accuracy: to third
    // order in the distance for the expected-score criterion (its residuals are
    // expanded), to second order for the nominal one (its terms are).
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 2, 8);
        for (std::int32_t k = 0; k < 3; ++k) state->fromItems.location[2][k] += 0.3f;
        const LinkAnalysis exact = AnalyseLink(*state, AnalysisParts{true, true, false});
        ASSERT_TRUE(exact.refined.defined) << exact.refined.whyNot;
        Finish(*state, static_cast<float>(exact.refined.estimate.A + 3e-4),
               static_cast<float>(exact.refined.estimate.K - 3e-4));
        const LinkAnalysis picture = AnalyseLink(*state, AnalysisParts{false, true, false});
        ASSERT_TRUE(picture.jackknife.defined) << picture.jackknife.whyNot;
        const double tolerance = model == 'N' ? 1e-6 : 1e-8;
        EXPECT_NEAR(picture.refined.estimate.A, exact.refined.estimate.A, tolerance);
        EXPECT_NEAR(picture.refined.estimate.K, exact.refined.estimate.K, tolerance);
        for (std::size_t p = 0; p < exact.pairs.size(); ++p) {
            EXPECT_NEAR(picture.pairs[p].leaveOutA, exact.pairs[p].leaveOutA, 1e-6);
            EXPECT_NEAR(picture.pairs[p].leaveOutK, exact.pairs[p].leaveOutK, 1e-6);
            EXPECT_EQ(picture.pairs[p].marked, exact.pairs[p].marked);
        }
    }
}
