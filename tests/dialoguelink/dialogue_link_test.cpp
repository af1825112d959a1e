// The dialogue's run as a link problem of the one engine: its criterion (the
// expected scores with the anchors beyond the pairs, graded categories scored
// 1 to m, the nominal category differences with a FROM anchor paired with
// nothing, the run's point divisor, A held in the one-parameter model) equals
// the run's own formulas in double precision, with and without a pair, and the
// report's minimum is stationary in them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "criterion/criterion_fixture.h"
#include "criterion/criterion_sum.h"
#include "criterion/to_side.h"
#include "dialoguelink/dialogue_link.h"
#include "dialoguelink/link_analysis.h"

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

// The run's criterion at (A, K) by the run's own formulas in double precision
// (criterion/criterion_sum.h), against its TO side as stored.
double RunValue(const RunState& state, double A, double K) {
    double f;
    if (state.spec.responseModel == 'N') {
        static double row[MAX_CATEGORIES];
        f = NominalSquaredDifferences<double>(state, A, K, [&](std::int32_t i, std::int32_t j) {
            std::fill(row, row + MAX_CATEGORIES, 0.0);
            const std::int32_t to = state.fromAnchors.pairedToItem[j];
            if (to >= 1 && to <= state.spec.toItemCount) {
                StoredCategoryProbabilities<double>(state.toItems, to - 1, state.grid.point[i], row);
            }
            return row;
        });
    } else {
        f = ScoreSquaredDifferences<double>(
            state, A, K, [&](std::int32_t i) { return ToAnchorScore<double>(state, state.grid.point[i]); });
    }
    return f / state.spec.pointDivisor;
}

// The run without its second anchor pair: FROM anchor 2 and (dichotomous and
// graded, paired by rank) TO anchor 2.
std::unique_ptr<RunState> WithoutPair2(const RunState& state) {
    auto without = std::make_unique<RunState>(state);
    without->fromAnchors.isAnchor[1] = 0;
    if (state.spec.responseModel != 'N') without->toAnchors.isAnchor[1] = 0;
    return without;
}

}  // namespace

TEST(DialogueLink, TheEnginesCriterionIsTheRunsCriterion) {
    // Value to rounding; gradient and Hessian against central differences of
    // the run's formulas (steps 1e-5 and 1e-4).
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        auto state = CaseState(c);
        const MixedLinkProblem problem = DialogueLinkProblem(*state);
        PreparedLink link;
        PrepareLink(problem, link);
        for (const std::int32_t excluded : {-1, 1}) {
            const auto reduced = excluded < 0 ? std::make_unique<RunState>(*state) : WithoutPair2(*state);
            const auto f = [&](double A, double K) { return RunValue(*reduced, A, K); };
            for (const auto& [A0, K] : std::vector<std::pair<double, double>>{{1.1, -0.2}, {0.8, 0.35}}) {
                const double A = problem.fixA ? problem.heldA : A0;
                const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, problem.criterion, A, K, excluded);
                const double value = f(A, K);
                EXPECT_NEAR(at.value, value, 1e-12 * value) << excluded;
                const double h = 1e-5, q = 1e-4;
                const double dK = (f(A, K + h) - f(A, K - h)) / (2 * h);
                const double KK = (f(A, K + q) - 2 * value + f(A, K - q)) / (q * q);
                EXPECT_NEAR(at.gradient[1], dK, 1e-7 * (1 + std::fabs(dK))) << excluded;
                EXPECT_NEAR(at.hessian[2], KK, 1e-5 * (1 + std::fabs(KK))) << excluded;
                if (problem.fixA) continue;
                const double dA = (f(A + h, K) - f(A - h, K)) / (2 * h);
                const double AA = (f(A + q, K) - 2 * value + f(A - q, K)) / (q * q);
                const double AK = (f(A + q, K + q) - f(A + q, K - q) - f(A - q, K + q) + f(A - q, K - q)) / (4 * q * q);
                EXPECT_NEAR(at.gradient[0], dA, 1e-7 * (1 + std::fabs(dA))) << excluded;
                EXPECT_NEAR(at.hessian[0], AA, 1e-5 * (1 + std::fabs(AA))) << excluded;
                EXPECT_NEAR(at.hessian[1], AK, 1e-5 * (1 + std::fabs(AK))) << excluded;
            }
        }
    }
}

TEST(DialogueLink, TheReportsMinimumIsStationaryInTheRunsCriterion) {
    // The record's A and K: the run's formulas' gradient there is at the level
    // of its differences, and no neighbour is lower; A held where it is.
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        auto state = CaseState(c);
        const LinkAnalysis analysis = AnalyseLink(*state, false);
        ASSERT_TRUE(analysis.summary.defined) << analysis.summary.whyNot;
        const double A = analysis.summary.estimate.A, K = analysis.summary.estimate.K;
        const auto f = [&](double a, double k) { return RunValue(*state, a, k); };
        const double value = f(A, K);
        EXPECT_NEAR(Refined(analysis).estimate.criterion, value, 1e-12 * value);
        const double h = 1e-6;
        EXPECT_NEAR((f(A, K + h) - f(A, K - h)) / (2 * h), 0.0, 1e-8 * (1 + value));
        for (const double step : {-1e-4, 1e-4}) EXPECT_GE(f(A, K + step), value);
        if (c.icc == 1 && c.model == 'D') {
            EXPECT_EQ(A, c.heldA);
            continue;
        }
        EXPECT_NEAR((f(A + h, K) - f(A - h, K)) / (2 * h), 0.0, 1e-8 * (1 + value));
        for (const double step : {-1e-4, 1e-4}) EXPECT_GE(f(A + step, K), value);
    }
}
