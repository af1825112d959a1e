// The characteristic-curve criterion and its gradient: zero where the anchors
// coincide, the grid and divisor, the graded expected score, the nominal
// pairing, the analytic gradient against central differences and the fixed A of
// the one-parameter model.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "criterion/criterion.h"
#include "criterion_fixture.h"

namespace {

using criteriontest::MakeState;
using criteriontest::SetAnchors;
using criteriontest::SetDichotomousItem;
using criteriontest::SetGradedItem;
using criteriontest::SetNominalItem;

struct Evaluation {
    float value;
    float gradient[2];
};

Evaluation Gradient(RunState& state, TransformCoefficients coefficients, std::int32_t firstCallFlag = 1) {
    Evaluation result{};
    CriterionGradient(state, result.value, coefficients, result.gradient, firstCallFlag);
    return result;
}

// Three anchors and one non-anchor item of the model in the given table; `shift`
// moves every location, so two tables built with different shifts disagree.
// Only three-parameter items have a lower asymptote.
void FillTable(ItemParameterTable& table, char model, std::int32_t iccParameterCount, float shift) {
    for (std::int32_t item = 1; item <= 4; ++item) {
        const float a = 0.6f + 0.3f * static_cast<float>(item);
        const float b = -1.0f + 0.5f * static_cast<float>(item) + shift;
        if (model == 'G') {
            SetGradedItem(table, item, a, {b - 1.0f, b, b + 0.7f});
        } else if (model == 'N') {
            SetNominalItem(table, item, {{-a, b}, {0.2f, -b}, {a, 0.5f * b}});
        } else {
            const float c = iccParameterCount == 3 ? 0.1f + 0.05f * static_cast<float>(item) : 0.0f;
            SetDichotomousItem(table, item, iccParameterCount == 1 ? 1.0f : a, b, c);
        }
    }
    // Item 3 is not an anchor: parameters of its own in each table must not count.
    table.slope[2] = 3.0f + shift;
}

std::unique_ptr<RunState> MakeRun(char model, std::int32_t iccParameterCount, float fromShift, std::int32_t points = 9) {
    auto state = MakeState(model, iccParameterCount, points);
    FillTable(state->toItems, model, iccParameterCount, 0.0f);
    FillTable(state->fromItems, model, iccParameterCount, fromShift);
    SetAnchors(*state, 4, {1, 2, 4});
    return state;
}

struct ModelCase {
    const char* name;
    char model;
    std::int32_t iccParameterCount;
};
const std::vector<ModelCase> EVERY_MODEL = {
    {"1PL", 'D', 1}, {"2PL", 'D', 2}, {"3PL", 'D', 3}, {"graded", 'G', 0},
    {"nominal", 'N', 0}, {"other letter as dichotomous", 'X', 3},
};

TEST(Criterion, ZeroForIdenticalAnchorSets) {
    for (const ModelCase& test : EVERY_MODEL) {
        SCOPED_TRACE(test.name);
        auto state = MakeRun(test.model, test.iccParameterCount, 0.0f);
        state->fromItems.slope[2] = 9.0f;
        const Evaluation at = Gradient(*state, {1.0f, 0.0f});
        EXPECT_EQ(at.value, 0.0f);
        EXPECT_EQ(at.gradient[0], 0.0f);
        EXPECT_EQ(at.gradient[1], 0.0f);
        EXPECT_EQ(CriterionValue(*state, {1.0f, 0.0f}), 0.0f);
    }
}

// FROM slopes 2a and locations (b - 1)/2 map onto the TO items under (2, 1).
TEST(Criterion, ZeroWhereTheCoefficientsMapTheAnchorsOntoEachOther) {
    auto state = MakeRun('D', 3, 0.0f);
    for (std::int32_t j = 0; j < 4; ++j) {
        state->fromItems.slope[j] = 2.0f * state->toItems.slope[j];
        state->fromItems.location[j][0] = (state->toItems.location[j][0] - 1.0f) / 2.0f;
    }
    const Evaluation at = Gradient(*state, {2.0f, 1.0f});
    EXPECT_LT(at.value, 1e-12f);
    EXPECT_NEAR(at.gradient[0], 0.0f, 1e-5f);
    EXPECT_NEAR(at.gradient[1], 0.0f, 1e-5f);
}

// TO item (1, 0) against FROM item (1, 1): one point is -4.0 alone; five points
// are -4, -2, 0, 2, 4 with divisor 5.
TEST(Criterion, GridPointsAndDivisor) {
    for (auto [points, expected] : std::vector<std::pair<std::int32_t, float>>{{1, 1.2753996e-4f}, {5, 0.016391173f}}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        auto state = MakeState('D', 2, points);
        SetDichotomousItem(state->toItems, 1, 1.0f, 0.0f);
        SetDichotomousItem(state->fromItems, 1, 1.0f, 1.0f);
        SetAnchors(*state, 1, {1});
        const Evaluation at = Gradient(*state, {1.0f, 0.0f});
        EXPECT_NEAR(at.value, expected, 2e-6f * expected);
        EXPECT_EQ(CriterionValue(*state, {1.0f, 0.0f}), at.value);
    }
}

// One FROM graded anchor against an empty TO side at theta = -4, boundary 1 at
// -4 (P*_1 = 1/2), boundary 2 at -3: the score is 0, 1 - P*_1, 1 + P*_1 and
// 1 + P*_1 + P*_2 for 0 to 3 categories, and F is its square.
TEST(Criterion, GradedExpectedScoreByCategoryCount) {
    for (auto [categories, score] : std::vector<std::pair<std::int32_t, float>>{
             {0, 0.0f}, {1, 0.5f}, {2, 1.5f}, {3, 1.7689414f}}) {
        SCOPED_TRACE(std::to_string(categories) + " categories");
        auto state = MakeState('G', 0, 1);
        SetGradedItem(state->fromItems, 1, 1.0f, {-4.0f, -3.0f});
        state->fromItems.categoryCount[0] = categories;
        state->spec.fromItemCount = 1;
        state->fromAnchors.isAnchor[0] = 1;
        EXPECT_NEAR(CriterionValue(*state, {1.0f, 0.0f}), score * score, 1e-6f);
    }
}

// A graded item with two categories scores 1 + P*_1, so against another such
// item it gives the dichotomous item's criterion and gradient.
TEST(Criterion, TwoCategoryGradedItemActsAsDichotomous) {
    const TransformCoefficients at{1.1f, 0.1f};
    auto dichotomous = MakeState('D', 2, 9);
    auto graded = MakeState('G', 2, 9);
    SetDichotomousItem(dichotomous->toItems, 1, 1.2f, 0.3f);
    SetDichotomousItem(dichotomous->fromItems, 1, 0.9f, -0.2f);
    SetGradedItem(graded->toItems, 1, 1.2f, {0.3f});
    SetGradedItem(graded->fromItems, 1, 0.9f, {-0.2f});
    SetAnchors(*dichotomous, 1, {1});
    SetAnchors(*graded, 1, {1});
    const Evaluation d = Gradient(*dichotomous, at);
    const Evaluation g = Gradient(*graded, at);
    EXPECT_NEAR(g.value, d.value, 1e-6f * d.value);
    EXPECT_NEAR(g.gradient[0], d.gradient[0], 1e-5f * std::fabs(d.gradient[0]));
    EXPECT_NEAR(g.gradient[1], d.gradient[1], 1e-5f * std::fabs(d.gradient[1]));
}

// Each FROM anchor meets the TO curve of the item it is paired with; a pairing
// that names no TO item meets zeros, here two categories of 1/2 each.
TEST(Criterion, NominalPairing) {
    auto state = MakeState('N', 0, 1);
    SetNominalItem(state->toItems, 1, {{0.5f, 0.1f}, {-0.5f, 0.2f}});
    SetNominalItem(state->toItems, 2, {{1.0f, -0.3f}, {0.4f, 0.6f}});
    SetNominalItem(state->toItems, 3, {{0.7f, 0.9f}, {-0.2f, 0.0f}});
    SetNominalItem(state->fromItems, 1, {{0.7f, 0.9f}, {-0.2f, 0.0f}});
    SetAnchors(*state, 3, {1, 2, 3});
    state->spec.fromItemCount = 1;
    struct Case {
        std::int32_t pairedToItem;
        bool zero;
    };
    for (const Case& test : std::vector<Case>{{3, true}, {1, false}}) {
        SCOPED_TRACE("paired with " + std::to_string(test.pairedToItem));
        state->fromAnchors.pairedToItem[0] = test.pairedToItem;
        const float f = Gradient(*state, {1.0f, 0.0f}).value;
        EXPECT_EQ(f == 0.0f, test.zero) << f;
    }
    SetNominalItem(state->fromItems, 1, {{0.0f, 0.0f}, {0.0f, 0.0f}});
    for (std::int32_t paired : {0, 4, 101, -7}) {
        SCOPED_TRACE("paired with " + std::to_string(paired));
        state->fromAnchors.pairedToItem[0] = paired;
        EXPECT_EQ(Gradient(*state, {1.0f, 0.0f}, 2).value, 0.5f);
    }
}

// A FROM anchor paired with a TO item outside the TO anchor list (a pairing by
// equal numbers) is compared with that item's own curve, not with an empty row.
TEST(Criterion, NominalPartnerOutsideTheToAnchorList) {
    auto state = MakeState('N', 0, 5);
    SetNominalItem(state->toItems, 1, {{0.7f, 0.9f}, {-0.2f, 0.0f}, {0.4f, -0.5f}});
    SetNominalItem(state->toItems, 2, {{1.0f, -0.3f}, {0.4f, 0.6f}, {-0.8f, 0.1f}});
    SetNominalItem(state->fromItems, 1, {{0.7f, 0.9f}, {-0.2f, 0.0f}, {0.4f, -0.5f}});
    state->spec.toItemCount = 2;
    state->spec.fromItemCount = 1;
    state->toAnchors.isAnchor[1] = 1;
    state->fromAnchors.isAnchor[0] = 1;
    state->fromAnchors.pairedToItem[0] = 1;
    EXPECT_EQ(Gradient(*state, {1.0f, 0.0f}).value, 0.0f);
}

// 100 nominal items with 9 categories on 99 points fill the whole reference store.
TEST(Criterion, NominalRunAtTheLimits) {
    auto state = MakeState('N', 0, MAX_POINTS);
    for (ItemParameterTable* table : {&state->toItems, &state->fromItems}) {
        for (std::int32_t item = 1; item <= MAX_ITEMS; ++item) {
            table->categoryCount[item - 1] = MAX_CATEGORIES;
            for (std::int32_t h = 0; h < MAX_CATEGORIES; ++h) {
                table->nominalSlope[item - 1][h] = 0.1f * static_cast<float>(h - 4);
                table->location[item - 1][h] = 0.01f * static_cast<float>(item);
            }
        }
    }
    state->spec.toItemCount = MAX_ITEMS;
    state->spec.fromItemCount = MAX_ITEMS;
    for (std::int32_t j = 0; j < MAX_ITEMS; ++j) {
        state->toAnchors.isAnchor[j] = 1;
        state->fromAnchors.isAnchor[j] = 1;
        state->fromAnchors.pairedToItem[j] = j + 1;
    }
    const Evaluation at = Gradient(*state, {1.0f, 0.0f});
    EXPECT_EQ(at.value, 0.0f);
    EXPECT_EQ(at.gradient[0], 0.0f);
    EXPECT_EQ(at.gradient[1], 0.0f);
    EXPECT_GT(state->referenceCurve.toCategoryProbability[MAX_POINTS - 1][MAX_ITEMS - 1][MAX_CATEGORIES - 1], 0.0f);
}

TEST(CriterionGradient, ValueIsTheCriterionBitForBit) {
    for (const ModelCase& test : EVERY_MODEL) {
        SCOPED_TRACE(test.name);
        auto state = MakeRun(test.model, test.iccParameterCount, 0.4f);
        const TransformCoefficients at{1.15f, -0.2f};
        const Evaluation evaluation = Gradient(*state, at);
        EXPECT_GT(evaluation.value, 0.0f);
        EXPECT_EQ(evaluation.value, CriterionValue(*state, at));
    }
}

// Away from the minimum the analytic gradient is the slope of F; a graded run
// whose parameter count holds 1 from an earlier pass still moves A.
TEST(CriterionGradient, AgreesWithCentralDifferences) {
    const std::vector<ModelCase> cases = {
        {"2PL", 'D', 2}, {"3PL", 'D', 3}, {"graded", 'G', 0}, {"graded after a one-parameter pass", 'G', 1},
        {"graded with one and two categories", 'G', 0},
    };
    const float step = 1e-3f;
    const TransformCoefficients at{1.15f, -0.2f};
    for (const ModelCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto state = MakeRun(test.model, test.iccParameterCount, 0.4f);
        if (&test == &cases.back()) {
            for (ItemParameterTable* table : {&state->toItems, &state->fromItems}) {
                table->categoryCount[0] = 1;
                table->categoryCount[1] = 2;
            }
        }
        const Evaluation analytic = Gradient(*state, at);
        const float differenceA = (CriterionValue(*state, {at.A + step, at.K}) -
                                   CriterionValue(*state, {at.A - step, at.K})) / (2.0f * step);
        const float differenceK = (CriterionValue(*state, {at.A, at.K + step}) -
                                   CriterionValue(*state, {at.A, at.K - step})) / (2.0f * step);
        EXPECT_GT(std::fabs(differenceA), 0.05f);
        EXPECT_GT(std::fabs(differenceK), 0.05f);
        EXPECT_NEAR(analytic.gradient[0], differenceA, 2e-3f * std::fabs(differenceA) + 2e-4f);
        EXPECT_NEAR(analytic.gradient[1], differenceK, 2e-3f * std::fabs(differenceK) + 2e-4f);
    }
}

// The one-parameter dichotomous model, under any model letter other than G and N,
// holds A: its component is exactly 0 while K still follows F.
TEST(CriterionGradient, OneParameterModelHoldsA) {
    for (char model : {'D', 'X'}) {
        SCOPED_TRACE(std::string(1, model));
        auto state = MakeRun(model, 1, 0.4f);
        for (TransformCoefficients at : {TransformCoefficients{1.15f, -0.2f}, TransformCoefficients{0.7f, 0.9f}}) {
            const Evaluation evaluation = Gradient(*state, at);
            EXPECT_EQ(evaluation.gradient[0], 0.0f);
            EXPECT_EQ(std::signbit(evaluation.gradient[0]), false);
            const float differenceK = (CriterionValue(*state, {at.A, at.K + 1e-3f}) -
                                       CriterionValue(*state, {at.A, at.K - 1e-3f})) / 2e-3f;
            EXPECT_NEAR(evaluation.gradient[1], differenceK, 2e-3f * std::fabs(differenceK) + 2e-4f);
        }
    }
}

// The reference curve is built by the call with flag 1 and kept by later calls.
TEST(CriterionGradient, ReferenceCurveBuiltOnTheFirstCall) {
    auto state = MakeRun('G', 0, 0.4f);
    const TransformCoefficients at{1.15f, -0.2f};
    const float built = Gradient(*state, at, 1).value;
    FillTable(state->toItems, 'G', 0, 0.4f);
    EXPECT_EQ(Gradient(*state, at, 2).value, built);
    EXPECT_EQ(CriterionValue(*state, at), built);
    EXPECT_EQ(Gradient(*state, {1.0f, 0.0f}, 1).value, 0.0f);
}

// A lower asymptote of 1 or a slope coefficient of 0 divides by zero: the NaN
// reaches the gradient and the run goes on.
TEST(CriterionGradient, DivisionsByZeroFlowOn) {
    auto state = MakeRun('D', 3, 0.4f);
    state->fromItems.asymptote[0] = 1.0f;
    const Evaluation atAsymptote = Gradient(*state, {1.15f, -0.2f});
    EXPECT_TRUE(std::isnan(atAsymptote.gradient[0]));
    EXPECT_TRUE(std::isnan(atAsymptote.gradient[1]));

    for (char model : {'D', 'G', 'N'}) {
        SCOPED_TRACE(std::string(1, model));
        auto zeroA = MakeRun(model, 2, 0.4f);
        const Evaluation evaluation = Gradient(*zeroA, {0.0f, 0.0f});
        EXPECT_FALSE(std::isfinite(evaluation.gradient[0]) && std::isfinite(evaluation.gradient[1]));
    }
}

}  // namespace
