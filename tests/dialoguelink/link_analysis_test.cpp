// The linking analysis on small run states: moment constants by hand, every
// method on an exactly transformed case, the jackknife of an exact case and the
// drift test of a lone drifting anchor, leave-one-out minima against exact ones,
// what cannot be identified or computed, and the double response functions
// against the model's formulas written out.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "criterion/criterion.h"
#include "criterion/criterion_fixture.h"
#include "criterion/model_formulas.h"
#include "dialoguelink/dialogue_link.h"
#include "dialoguelink/link_analysis.h"
#include "minimiser/minimiser.h"

using namespace criteriontest;

namespace {

constexpr double LINK_A = 2.0;
constexpr double LINK_K = -0.5;

// A finished run whose outcome is (A, K).
void Finish(RunState& state, float A, float K) {
    state.outcome.complete = true;
    state.outcome.startA = A;
    state.outcome.startK = K;
    state.outcome.A = A;
    state.outcome.K = K;
}

// count anchors of the model, FROM = TO carried back by (LINK_A, LINK_K), so that
// FROM carried onto TO with them is TO: a = A a_TO, b = (b_TO - K)/A. Every value
// is a short binary fraction, so the carried FROM items are exactly the TO items
// in single precision too.
std::unique_ptr<RunState> ExactCase(char model, std::int32_t icc, std::int32_t count) {
    auto state = MakeState(model, icc, 21);
    std::vector<std::int32_t> items;
    for (std::int32_t j = 1; j <= count; ++j) {
        const float a = 0.75f + 0.125f * static_cast<float>(j % 5);
        const float b = -1.75f + 0.375f * static_cast<float>(j);
        if (model == 'N') {
            SetNominalItem(state->toItems, j, {{-a, 0.25f}, {0.125f, -0.25f + 0.0625f * j}, {a, 0.125f}});
            const float A = static_cast<float>(LINK_A), K = static_cast<float>(LINK_K);
            SetNominalItem(state->fromItems, j,
                           {{-a * A, 0.25f + -a * K}, {0.125f * A, -0.25f + 0.0625f * j + 0.125f * K},
                            {a * A, 0.125f + a * K}});
        } else if (model == 'G') {
            SetGradedItem(state->toItems, j, a, {b - 0.75f, b, b + 0.875f});
            const auto back = [](float x) { return static_cast<float>((x - LINK_K) / LINK_A); };
            SetGradedItem(state->fromItems, j, static_cast<float>(a * LINK_A), {back(b - 0.75f), back(b), back(b + 0.875f)});
        } else {
            const float c = icc == 3 ? 0.125f : 0.0f;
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
    // FROM slopes 1, 2, 1 and difficulties -1, 1, 0; TO slopes 0.5, 1, 1 and
    // difficulties 0, 4, 1: FROM means 4/3, 0 and TO means 2.5/3, 5/3, so
    // mean/mean A = 1.6, K = 5/3; SDs of (-1, 1, 0) = 1 and of (0, 4, 1) =
    // sqrt(13/3): mean/sigma A = 2.0816660, K = 5/3.
    auto state = MakeState('D', 2, 9);
    SetDichotomousItem(state->fromItems, 1, 1.0f, -1.0f);
    SetDichotomousItem(state->fromItems, 2, 2.0f, 1.0f);
    SetDichotomousItem(state->fromItems, 3, 1.0f, 0.0f);
    SetDichotomousItem(state->toItems, 1, 0.5f, 0.0f);
    SetDichotomousItem(state->toItems, 2, 1.0f, 4.0f);
    SetDichotomousItem(state->toItems, 3, 1.0f, 1.0f);
    SetAnchors(*state, 3, {1, 2, 3});
    Finish(*state, 1.6f, 1.6f);
    const LinkAnalysis analysis = AnalyseLink(*state, false);
    const MethodResult& meanMean = Method(analysis, LinkMethod::MeanMean);
    const MethodResult& meanSigma = Method(analysis, LinkMethod::MeanSigma);
    ASSERT_TRUE(meanMean.defined);
    ASSERT_TRUE(meanSigma.defined);
    EXPECT_NEAR(meanMean.estimate.A, 1.6, 1e-12);
    EXPECT_NEAR(meanMean.estimate.K, 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(meanSigma.estimate.A, std::sqrt(13.0 / 3.0), 1e-12);
    EXPECT_NEAR(meanSigma.estimate.K, 5.0 / 3.0, 1e-12);
}

TEST(LinkAnalysis, EveryMethodFindsAnExactTransformation) {
    // The nominal model has its own criterion only, of the Haebara kind.
    struct Case {
        const char* name;
        char model;
        std::int32_t icc;
    };
    const std::vector<Case> cases = {{"2PL", 'D', 2}, {"3PL", 'D', 3}, {"graded", 'G', 0}, {"nominal", 'N', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = ExactCase(c.model, c.icc, 6);
        const LinkAnalysis analysis = AnalyseLink(*state, false);
        const bool nominal = c.model == 'N';
        EXPECT_EQ(analysis.setting.criterion, nominal ? LinkMethod::Haebara : LinkMethod::StockingLord);
        for (std::int32_t m = 0; m < LINK_METHOD_COUNT; ++m) {
            const LinkMethod method = static_cast<LinkMethod>(m);
            const MethodResult& result = Method(analysis, method);
            SCOPED_TRACE(LinkMethodKey(method));
            if (nominal && method != LinkMethod::Haebara) {
                EXPECT_FALSE(result.defined);
                EXPECT_NE(result.whyNot.find("nominal"), std::string::npos) << result.whyNot;
                continue;
            }
            ASSERT_TRUE(result.defined) << result.whyNot;
            EXPECT_NEAR(result.estimate.A, LINK_A, 2e-6);
            EXPECT_NEAR(result.estimate.K, LINK_K, 2e-6);
        }
        EXPECT_LT(Refined(analysis).estimate.criterion, 1e-12);
        ASSERT_TRUE(analysis.summary.defined);
        EXPECT_EQ(analysis.summary.estimate.A, Refined(analysis).estimate.A);
        EXPECT_TRUE(analysis.summary.warnings.empty()) << analysis.summary.warnings.front().text;
        ASSERT_FALSE(analysis.stability.minima.empty());
        EXPECT_TRUE(analysis.stability.runIsLowest);
        // Only the starts it has: no moment start for nominal items.
        for (const StabilityStart& start : analysis.stability.starts) {
            EXPECT_TRUE(!nominal || start.label.find("mean") == std::string::npos) << start.label;
        }
    }
}

TEST(LinkAnalysis, OneParameterModelHoldsAAtOne) {
    auto state = ExactCase('D', 1, 5);
    const LinkAnalysis analysis = AnalyseLink(*state, false);
    for (LinkMethod method : {LinkMethod::StockingLord, LinkMethod::MeanMean, LinkMethod::Haebara}) {
        const MethodResult& result = Method(analysis, method);
        ASSERT_TRUE(result.defined) << result.whyNot;
        EXPECT_EQ(result.estimate.A, 1.0);
        EXPECT_NEAR(result.estimate.K, LINK_K, 2e-6);
    }
    // Mean/sigma would only repeat mean/mean, and A has no standard error.
    EXPECT_FALSE(Method(analysis, LinkMethod::MeanSigma).defined);
    EXPECT_NE(Method(analysis, LinkMethod::MeanSigma).whyNot.find("A is held"), std::string::npos);
    EXPECT_TRUE(analysis.summary.seDefined);
    EXPECT_TRUE(std::isnan(analysis.summary.seA));
    ASSERT_EQ(analysis.summary.warnings.size(), 1u);
    EXPECT_EQ(analysis.summary.warnings[0].key, "aFixed");
}

TEST(LinkAnalysis, JackknifeOfAnExactCaseHasNoErrorAndNoAnchorDrifts) {
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 2, 6);
        const LinkAnalysis analysis = AnalyseLink(*state, false);
        ASSERT_TRUE(analysis.jackknife.defined) << analysis.jackknife.whyNot;
        EXPECT_EQ(analysis.jackknife.n, 6);
        EXPECT_NEAR(analysis.jackknife.seA, 0.0, 1e-6);
        EXPECT_NEAR(analysis.jackknife.seK, 0.0, 1e-6);
        for (const AnchorPair& pair : analysis.pairs) {
            EXPECT_NEAR(pair.leaveOutA, LINK_A, 2e-6);
            // At the rounding level of the criterion no share is told.
            EXPECT_TRUE(std::isnan(pair.share));
        }
        ASSERT_EQ(analysis.drift.rounds.size(), 1u);
        EXPECT_TRUE(analysis.drift.rounds[0].flagged.empty());
    }
}

TEST(LinkAnalysis, ALoneDriftingAnchorIsFlaggedAndNoOther) {
    // One FROM anchor moved (every location, nominal: its intercepts along the
    // slopes) among otherwise exact pairs: the drift test flags it and no other
    // (a nominal anchor has no location and is not tested), and its
    // leave-one-out change stands far from the others'.
    struct Case {
        std::int32_t pairs;
        float move;
    };
    for (const Case& c : {Case{6, 3.0f}, Case{12, 2.0f}}) {
        for (char model : {'D', 'G', 'N'}) {
            SCOPED_TRACE(std::string(1, model) + " " + std::to_string(c.pairs));
            auto state = ExactCase(model, 2, c.pairs);
            constexpr std::int32_t MOVED = 3;   // FROM item 4
            for (std::int32_t k = 0; k < 3; ++k) {
                state->fromItems.location[MOVED][k] += model == 'N' ? c.move * state->fromItems.nominalSlope[MOVED][k]
                                                                    : c.move;
            }
            Finish(*state, static_cast<float>(LINK_A), static_cast<float>(LINK_K));
            const LinkAnalysis analysis = AnalyseLink(*state, false);
            ASSERT_TRUE(analysis.jackknife.defined) << analysis.jackknife.whyNot;
            ASSERT_EQ(analysis.drift.rounds.size(), 1u);
            const DriftRound& round = analysis.drift.rounds[0];
            ASSERT_EQ(round.anchors.size(), analysis.pairs.size());
            if (model == 'N') {
                EXPECT_EQ(round.tests, 0);
                EXPECT_EQ(round.anchors[MOVED].whyNot, "not tested: a nominal item has no location");
            } else {
                EXPECT_EQ(round.flagged, std::vector<std::string>{std::to_string(MOVED + 1)});
            }
            const AnchorPair& moved = analysis.pairs[MOVED];
            EXPECT_GT(std::max(moved.statisticA, moved.statisticK), 3.0);
            for (const AnchorPair& pair : analysis.pairs) EXPECT_LE(pair.share, moved.share);
            const auto warned = std::any_of(analysis.summary.warnings.begin(), analysis.summary.warnings.end(),
                                            [](const SummaryWarning& w) { return w.key == "driftFlagged"; });
            EXPECT_EQ(warned, model != 'N');
        }
    }
}

TEST(LinkAnalysis, ThreePairsGiveAnError) {
    auto state = ExactCase('D', 2, 3);
    state->fromItems.location[1][0] += 1.0f;
    const LinkAnalysis analysis = AnalyseLink(*state, false);
    EXPECT_TRUE(analysis.jackknife.defined);
    EXPECT_TRUE(std::isfinite(analysis.jackknife.seK));
}

TEST(LinkAnalysis, LeaveOneOutMinimaAreTheExactOnes) {
    // Every model on a noisy case (each FROM anchor moved a little): each pair's
    // leave-one-out minimum is the minimum of the run without the pair (within
    // 1e-7 relative: the jackknife minimises an expansion of the criterion, and
    // these moves of up to 0.25 are large); the one-parameter model keeps A.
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
        const LinkAnalysis analysis = AnalyseLink(*state, false);
        ASSERT_TRUE(analysis.jackknife.defined) << analysis.jackknife.whyNot;
        const CoefficientEstimate& centre = Refined(analysis).estimate;
        ASSERT_GT(centre.criterion, 1e-6);   // noisy: no exact link
        for (std::int32_t p = 0; p < COUNT; ++p) {
            // The run without pair p: its FROM and TO anchors p + 1.
            RunState without = *state;
            without.fromAnchors.isAnchor[p] = 0;
            without.toAnchors.isAnchor[p] = 0;
            const LinkAnalysis exact = AnalyseLink(without, false);
            ASSERT_TRUE(exact.summary.defined) << exact.summary.whyNot;
            const AnchorPair& pair = analysis.pairs[p];
            EXPECT_NEAR(pair.leaveOutA, exact.summary.estimate.A, 1e-8 * std::fabs(exact.summary.estimate.A));
            EXPECT_NEAR(pair.leaveOutK, exact.summary.estimate.K, 1e-8 * (1.0 + std::fabs(exact.summary.estimate.K)));
            if (c.icc == 1 && c.model == 'D') {
                EXPECT_EQ(pair.leaveOutA, 1.0);
            }
        }
    }
}

TEST(LinkAnalysis, FewerThanThreePairsGiveNoLinkingError) {
    auto state = ExactCase('D', 2, 2);
    const LinkAnalysis analysis = AnalyseLink(*state, false);
    EXPECT_FALSE(analysis.jackknife.defined);
    EXPECT_EQ(analysis.jackknife.whyNot, "it needs at least three anchor pairs, and there are 2");
    EXPECT_FALSE(analysis.summary.seDefined);
}

TEST(LinkAnalysis, OneAbilityPointLeavesAAndKNotIdentified) {
    // At one point any (A, K) that matches the two expected scores there is a
    // minimum: the Hessian is singular, and no standard error is given.
    auto state = ExactCase('D', 2, 6);
    state->spec.pointCount = 1;
    state->spec.pointDivisor = 1.0f;
    state->grid.point[0] = 0.5f;
    const LinkAnalysis analysis = AnalyseLink(*state, false);
    EXPECT_FALSE(analysis.summary.identified);
    EXPECT_FALSE(analysis.summary.seDefined);
    EXPECT_FALSE(analysis.jackknife.defined);
    const auto warned = std::any_of(analysis.summary.warnings.begin(), analysis.summary.warnings.end(),
                                    [](const SummaryWarning& w) { return w.key == "notIdentified"; });
    EXPECT_TRUE(warned);
}

TEST(LinkAnalysis, CurvesChangeNoNumber) {
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 3, 7);
        state->fromItems.location[2][0] += 0.4f;
        const LinkAnalysis without = AnalyseLink(*state, false);
        const LinkAnalysis with = AnalyseLink(*state, true);
        EXPECT_FALSE(without.curves.present);
        ASSERT_TRUE(with.curves.present);
        EXPECT_EQ(with.curves.theta.size(), static_cast<std::size_t>(CURVE_POINT_COUNT));
        EXPECT_EQ(with.curves.A, with.summary.estimate.A);
        // Equal, or both not a number.
        const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        for (std::int32_t m = 0; m < LINK_METHOD_COUNT; ++m) {
            EXPECT_TRUE(same(with.methods[m].estimate.A, without.methods[m].estimate.A)) << m;
            EXPECT_TRUE(same(with.methods[m].estimate.K, without.methods[m].estimate.K)) << m;
        }
        for (std::size_t p = 0; p < with.pairs.size(); ++p) {
            EXPECT_EQ(with.pairs[p].leaveOutA, without.pairs[p].leaveOutA);
            EXPECT_EQ(with.pairs[p].leaveOutK, without.pairs[p].leaveOutK);
            EXPECT_EQ(with.pairs[p].statisticK, without.pairs[p].statisticK);
        }
        EXPECT_EQ(with.jackknife.seA, without.jackknife.seA);
        EXPECT_EQ(with.stability.minima.size(), without.stability.minima.size());
    }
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
        const LinkAnalysis analysis = AnalyseLink(*state, true);
        const MethodResult& refined = Refined(analysis);
        EXPECT_FALSE(refined.defined);
        EXPECT_FALSE(refined.whyNot.empty());
        EXPECT_TRUE(std::isnan(refined.estimate.A));
        EXPECT_FALSE(analysis.summary.defined);
        EXPECT_EQ(analysis.summary.whyNot, refined.whyNot);
        EXPECT_FALSE(analysis.jackknife.defined);
        EXPECT_FALSE(analysis.jackknife.whyNot.empty());
        const MethodResult& haebara = Method(analysis, LinkMethod::Haebara);
        EXPECT_FALSE(haebara.defined && !std::isfinite(haebara.estimate.A));
        for (const AnchorPair& pair : analysis.pairs) EXPECT_TRUE(std::isnan(pair.leaveOutA));
        EXPECT_EQ(analysis.curves.to.size(), static_cast<std::size_t>(CURVE_POINT_COUNT));
    }
}

TEST(LinkAnalysis, ExpectedScoresAtTheExactLinkAgree) {
    // The picture's curves: the FROM anchors carried by what to use lie on the
    // TO anchors', and before the link they do not.
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 2, 4);
        const LinkAnalysis analysis = AnalyseLink(*state, true);
        const LinkCurves& curves = analysis.curves;
        ASSERT_EQ(curves.fromAfter.size(), curves.to.size());
        double apart = 0.0;
        for (std::size_t i = 0; i < curves.to.size(); ++i) {
            EXPECT_NEAR(curves.fromAfter[i], curves.to[i], 1e-6);
            apart = std::max(apart, std::fabs(curves.fromBefore[i] - curves.to[i]));
        }
        EXPECT_GT(apart, 0.1);
    }
}

TEST(LinkAnalysis, TitleIsTrimmedOfBlanksTabsAndNuls) {
    auto state = ExactCase('D', 2, 4);
    const std::string title = std::string(" \tForms X & Y \0", 15);
    state->spec.title.fill(' ');
    std::copy(title.begin(), title.end(), state->spec.title.begin());
    EXPECT_EQ(AnalyseLink(*state, false).setting.title, "Forms X & Y");
    state->spec.title.fill(' ');
    EXPECT_EQ(AnalyseLink(*state, false).setting.title, "");
}

TEST(LinkAnalysis, CriterionValueIsTheRunsInEitherPrecision) {
    // The run's criterion in float and the link engine's on the run's problem
    // in double at the same point.
    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(model);
        auto state = ExactCase(model, 3, 6);
        state->fromItems.location[1][0] += 0.5f;
        float value = 0.0f, gradient[2];
        const TransformCoefficients at{1.75f, -0.25f};
        CriterionGradient(*state, value, at, gradient, 1);
        const MixedLinkProblem problem = DialogueLinkProblem(*state);
        PreparedLink link;
        PrepareLink(problem, link);
        const double engine = EvaluateLinkCriterion(link, problem.criterion, 1.75, -0.25, -1).value;
        EXPECT_NEAR(engine, CriterionValue(*state, at), 1e-5 * engine);
    }
}

// A run's record tells the run's own rules, not the engine's: how it starts,
// stops and reads its slopes, with the constants of the phases that own them,
// and its items by their numbers in single precision.
TEST(LinkAnalysis, ARunsRecordCarriesTheRunsRulesAndItsItemsByNumber) {
    struct RuleCase {
        const char* name;
        char model;
        std::int32_t icc;
        const char* metricRule;
        const char* startRule;
    };
    const RuleCase cases[] = {
        {"2PL", 'D', 2, "multiplied by 1.702 as its file is read", "mean FROM anchor difficulty"},
        {"1PL", 'D', 1, "no slope is rescaled in this model", "mean FROM anchor difficulty"},
        {"graded", 'G', 0, "multiplied by 1.702 as its file is read", "mean FROM anchor boundary"},
        {"nominal", 'N', 0, "no slope is rescaled in this model", "FROM slope / TO slope (each ratio held"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = ExactCase(c.model, c.icc, 4);
        state->spec.fromMetric = 'N';
        const LinkAnalysis record = AnalyseLink(*state, false);
        const LinkSetting& setting = record.setting;
        EXPECT_TRUE(setting.singlePrecision);
        EXPECT_TRUE(setting.logisticSlopes);
        EXPECT_FALSE(setting.weightsWords.has_value());
        EXPECT_EQ(setting.words.points.rfind("in steps of ", 0), 0u) << setting.words.points;
        EXPECT_NE(setting.words.points.find("; every point has weight 1"), std::string::npos);
        EXPECT_EQ(setting.fromMetric, SlopeMetric::NormalOgive);
        EXPECT_EQ(setting.toMetric, SlopeMetric::Logistic);
        EXPECT_NE(setting.words.metricRule.find(c.metricRule), std::string::npos) << setting.words.metricRule;
        EXPECT_NE(setting.words.startRule.find(c.startRule), std::string::npos) << setting.words.startRule;
        EXPECT_NE(setting.words.stoppingRule.find("(BFGS) minimisation in single precision"), std::string::npos);
        EXPECT_NE(setting.words.stoppingRule.find("after " + std::to_string(ITERATION_LIMIT) + " iterations"),
                  std::string::npos);
        EXPECT_EQ(setting.words.carrier, "(the run's criterion, refined)");
        ASSERT_TRUE(record.run.has_value());
        EXPECT_EQ(record.run->constants.iterationLimit, ITERATION_LIMIT);
        ASSERT_EQ(record.pairs.size(), 4u);
        for (std::size_t p = 0; p < record.pairs.size(); ++p) {
            EXPECT_EQ(ItemName(record.pairs[p].from), std::to_string(p + 1));
            EXPECT_TRUE(record.pairs[p].from.id.empty() && record.pairs[p].to.id.empty());
            EXPECT_TRUE(std::isnan(record.pairs[p].from.parameters.D));
        }
    }
}
