// The dialogue's run as a link problem of the one engine: its criterion (the
// expected scores with the anchors beyond the pairs, graded categories scored
// 1 to m, the nominal category differences with a FROM anchor paired with
// nothing, the run's point divisor, A held in the one-parameter model) equals
// the run's criterion in double precision as the dialogue's analysis forms it,
// with and without a pair, and the engine's minimum is
// the analysis's refined one taken on to the stationary point.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/dialogue_link.h"
#include "analysis/link_analysis.h"
#include "analysis/link_problem.h"
#include "criterion/criterion_fixture.h"

using namespace criteriontest;

namespace {

struct Case {
    const char* name;
    char model;
    std::int32_t icc;
    std::int32_t fromAnchors;   // FROM anchors 1 ... fromAnchors
    std::int32_t toAnchors;     // TO anchors 1 ... toAnchors
    float divisor;              // 0: the point count
    float heldA;
};

// Anchors with parameters that no (A, K) fits exactly, so that every part of
// the criterion is in play.
std::unique_ptr<RunState> CaseState(const Case& c) {
    auto state = MakeState(c.model, c.icc, 21);
    const std::int32_t items = std::max(c.fromAnchors, c.toAnchors);
    for (std::int32_t j = 1; j <= items; ++j) {
        const float a = 0.7f + 0.13f * static_cast<float>(j % 4);
        const float b = -1.6f + 0.45f * static_cast<float>(j);
        const float wobble = 0.05f * static_cast<float>((j * 7) % 5) - 0.1f;
        for (const bool from : {true, false}) {
            ItemParameterTable& table = from ? state->fromItems : state->toItems;
            const float scale = from ? 1.3f : 1.0f;
            const float shift = from ? 0.4f + wobble : 0.0f;
            if (c.model == 'N') {
                if (!from && j == 2) {   // a TO item of fewer categories than its FROM anchor
                    SetNominalItem(table, j, {{-a, 0.2f}, {a, -0.1f}});
                } else {
                    SetNominalItem(table, j, {{-a * scale, 0.25f + shift}, {0.1f * scale, -0.2f + 0.05f * j},
                                              {a * scale, 0.1f - shift}});
                }
            } else if (c.model == 'G') {
                SetGradedItem(table, j, a * scale, {(b - 0.7f) / scale - shift, b / scale - shift,
                                                    (b + 0.9f) / scale - shift});
            } else {
                SetDichotomousItem(table, j, c.icc == 1 ? 1.0f : a * scale, b / scale - shift,
                                   c.icc == 3 ? 0.15f + 0.01f * j : 0.0f);
            }
        }
    }
    state->spec.fromItemCount = state->spec.toItemCount = items;
    for (std::int32_t j = 1; j <= c.fromAnchors; ++j) {
        state->fromAnchors.isAnchor[j - 1] = 1;
        state->fromAnchors.pairedToItem[j - 1] = j;
    }
    for (std::int32_t j = 1; j <= c.toAnchors; ++j) state->toAnchors.isAnchor[j - 1] = 1;
    if (c.model == 'N') state->fromAnchors.pairedToItem[3] = 0;   // FROM anchor 4 paired with nothing
    if (c.divisor > 0.0f) state->spec.pointDivisor = c.divisor;
    state->outcome.complete = true;
    state->outcome.A = state->outcome.startA = c.heldA;
    state->outcome.K = state->outcome.startK = -0.3f;
    return state;
}

const std::vector<Case> CASES = {
    {"2PL, FROM anchors beyond the TO anchors", 'D', 2, 7, 5, 0.0f, 1.0f},
    {"3PL, TO anchors beyond the FROM anchors, divisor 10", 'D', 3, 5, 7, 10.0f, 1.0f},
    {"1PL, A held at 1.25", 'D', 1, 6, 6, 0.0f, 1.25f},
    {"graded, FROM anchors beyond the TO anchors", 'G', 0, 6, 4, 0.0f, 1.0f},
    {"graded, TO anchors beyond the FROM anchors", 'G', 0, 4, 6, 0.0f, 1.0f},
    {"nominal, a pair with nothing and one of fewer TO categories", 'N', 0, 6, 6, 0.0f, 1.0f},
};

void ExpectRelative(double engine, double analysis, const char* what) {
    EXPECT_NEAR(engine, analysis, 1e-12 * std::max(1e-6, std::fabs(analysis))) << what;
}

}  // namespace

TEST(DialogueLink, TheEnginesCriterionIsTheRunsCriterion) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        auto state = CaseState(c);
        const MixedLinkProblem problem = DialogueLinkProblem(*state);
        PreparedLink link;
        PrepareLink(problem, link);
        LinkProblem own;
        BuildLinkProblem(*state, false, own);
        ASSERT_EQ(link.pairCount, own.pairCount);
        for (const std::int32_t excluded : {-1, 1}) {
            for (const auto& [A, K] : std::vector<std::pair<double, double>>{{1.1, -0.2}, {0.8, 0.35}}) {
                const double heldA = problem.fixA ? problem.heldA : A;
                const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, problem.criterion, heldA, K, excluded);
                PointTerms terms;
                EvaluateTerms(own, LinkCriterion::Run, heldA, K, excluded, terms, nullptr);
                CriterionLocal local;
                CombineTerms(own, heldA, K, terms, local);
                ExpectRelative(at.value, local.value, "value");
                ExpectRelative(at.gradient[1], local.gradient[1], "dK");
                ExpectRelative(at.hessian[2], local.hessian[2], "KK");
                if (problem.fixA) continue;
                ExpectRelative(at.gradient[0], local.gradient[0], "dA");
                ExpectRelative(at.hessian[0], local.hessian[0], "AA");
                ExpectRelative(at.hessian[1], local.hessian[1], "AK");
                ExpectRelative(at.gaussNewton[0], local.gaussNewton[0], "Gauss-Newton AA");
            }
        }
    }
}

TEST(DialogueLink, TheEnginesMinimumIsTheAnalysissRefinedMinimum) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        auto state = CaseState(c);
        const MixedLinkProblem problem = DialogueLinkProblem(*state);
        PreparedLink link;
        PrepareLink(problem, link);
        const MixedMinimum minimum = MinimiseMixed(link, problem.criterion, -1, problem.startA, problem.startK);
        ASSERT_TRUE(minimum.converged) << minimum.whyNot;
        const LinkAnalysis analysis = AnalyseLink(*state, false);
        const MethodResult& refined = Refined(analysis);
        ASSERT_TRUE(refined.defined) << refined.whyNot;
        const LinkCriterionAt<double> atEngine = EvaluateLinkCriterion(link, problem.criterion, minimum.A, minimum.K, -1);
        const LinkCriterionAt<double> atAnalysis =
            EvaluateLinkCriterion(link, problem.criterion, refined.estimate.A, refined.estimate.K, -1);
        // The analysis stops where the decrease a Newton step predicts is below
        // 1e-13 of the criterion, up to about 2e-7 from the stationary point
        // here; the engine goes on to it.
        for (std::int32_t k = 0; k < 2; ++k) {
            EXPECT_LE(std::fabs(atEngine.gradient[k]), 1e-14 * std::max(1.0, atEngine.value));
            EXPECT_LE(std::fabs(atEngine.gradient[k]), std::fabs(atAnalysis.gradient[k]) + 1e-15);
        }
        EXPECT_NEAR(minimum.A, refined.estimate.A, 1e-6 * std::fabs(refined.estimate.A));
        EXPECT_NEAR(minimum.K, refined.estimate.K, 1e-6 * std::max(1.0, std::fabs(refined.estimate.K)));
        if (problem.fixA) {
            EXPECT_EQ(minimum.A, c.heldA);
        }
    }
}
