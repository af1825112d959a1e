// The response functions: logistic curves with the exponent guard and the
// asymptote, the FROM transformation, and the nominal categories with their caches.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "criterion/criterion.h"
#include "criterion_fixture.h"

namespace {

using criteriontest::MakeState;
using criteriontest::SetDichotomousItem;
using criteriontest::SetGradedItem;
using criteriontest::SetNominalItem;

float Probability(RunState& state, float theta, std::int32_t k, std::int32_t item, std::int32_t test,
                  TransformCoefficients coefficients = {1.0f, 0.0f}) {
    float p = -1.0f;
    ResponseProbability(state, theta, p, k, item, test, coefficients);
    return p;
}

TEST(ResponseProbability, LogisticCurveGuardAndAsymptote) {
    struct Case {
        const char* name;
        std::int32_t iccParameterCount;
        float b;
        float c;
        float expected;
        bool exact;
    };
    // TO item with a = 1 at theta = 0, so z = b.
    const std::vector<Case> cases = {
        {"z 0", 2, 0.0f, 0.0f, 0.5f, true},
        {"z 15 still exponential", 2, 15.0f, 0.0f, 3.0590223e-7f, false},
        {"z -15 still exponential", 2, -15.0f, 0.0f, 0.9999997f, false},
        {"z 15.5 exactly 0", 2, 15.5f, 0.0f, 0.0f, true},
        {"z -15.5 exactly 1", 2, -15.5f, 0.0f, 1.0f, true},
        {"3PL z 0", 3, 0.0f, 0.2f, 0.6f, false},
        {"3PL z 20 is c", 3, 20.0f, 0.2f, 0.2f, true},
        {"3PL z -20 is 1", 3, -20.0f, 0.2f, 1.0f, true},
        {"asymptote ignored inside the guard unless 3PL", 2, 0.0f, 0.2f, 0.5f, true},
        {"asymptote applied beyond the guard whatever the count", 2, 20.0f, 0.2f, 0.2f, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto state = MakeState('D', test.iccParameterCount, 1);
        SetDichotomousItem(state->toItems, 1, 1.0f, test.b, test.c);
        const float p = Probability(*state, 0.0f, 1, 1, TO_TEST);
        if (test.exact) {
            EXPECT_EQ(p, test.expected);
        } else {
            EXPECT_NEAR(p, test.expected, 1e-6f * test.expected);
            EXPECT_NE(p, 0.0f);
            EXPECT_NE(p, 1.0f);
        }
    }
}

TEST(ResponseProbability, GradedBoundaryUsesItsOwnColumn) {
    auto state = MakeState('G', 0, 1);
    SetGradedItem(state->toItems, 1, 2.0f, {-1.0f, 0.0f, 1.0f});
    EXPECT_EQ(Probability(*state, 0.0f, 2, 1, TO_TEST), 0.5f);
    EXPECT_NEAR(Probability(*state, 0.0f, 3, 1, TO_TEST), 0.11920292f, 1e-7f);
}

// The FROM item at theta under (A, K) is the stored item at (theta - K)/A; under
// (1, 0) it is the TO item with the same parameters bit for bit.
TEST(ResponseProbability, FromTransformationMatchesTheToMetric) {
    const TransformCoefficients identity{1.0f, 0.0f};
    const TransformCoefficients moved{1.3f, -0.4f};
    const float theta = 0.7f;
    const float onFromMetric = (theta - moved.K) / moved.A;
    struct Case {
        char model;
        std::int32_t iccParameterCount;
        std::int32_t k;
    };
    for (const Case& test : std::vector<Case>{{'D', 2, 1}, {'D', 3, 1}, {'G', 0, 2}, {'N', 0, 1}, {'N', 0, 3}}) {
        SCOPED_TRACE(std::string(1, test.model) + " k " + std::to_string(test.k));
        auto state = MakeState(test.model, test.iccParameterCount, 1);
        for (ItemParameterTable* table : {&state->toItems, &state->fromItems}) {
            if (test.model == 'N') {
                SetNominalItem(*table, 1, {{-0.8f, 0.3f}, {0.1f, 0.2f}, {0.9f, -0.6f}});
            } else if (test.model == 'G') {
                SetGradedItem(*table, 1, 1.4f, {-0.9f, 0.35f});
            } else {
                SetDichotomousItem(*table, 1, 1.4f, 0.35f, 0.15f);
            }
        }
        // Nominal categories past 1 come from the cache of a k = 1 call just before.
        const auto evaluate = [&](float at, std::int32_t test_, TransformCoefficients coefficients) {
            if (test.model == 'N' && test.k != 1) {
                Probability(*state, at, 1, 1, test_, coefficients);
            }
            return Probability(*state, at, test.k, 1, test_, coefficients);
        };
        EXPECT_EQ(evaluate(theta, FROM_TEST, identity), evaluate(theta, TO_TEST, identity));
        EXPECT_NEAR(evaluate(theta, FROM_TEST, moved), evaluate(onFromMetric, TO_TEST, identity), 2e-7f);
    }
}

TEST(ResponseProbability, NominalCategoriesAndClamping) {
    struct Case {
        const char* name;
        std::vector<float> intercepts;
        float each;
    };
    const std::vector<Case> cases = {
        {"equal exponents share equally", {0.5f, 0.5f, 0.5f, 0.5f}, 0.25f},
        {"40 and 50 both clamp to 30", {40.0f, 50.0f}, 0.5f},
        {"-40 and -50 both clamp to -30", {-40.0f, -50.0f}, 0.5f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto state = MakeState('N', 0, 1);
        const auto m = static_cast<std::int32_t>(test.intercepts.size());
        state->toItems.categoryCount[0] = m;
        for (std::int32_t h = 0; h < m; ++h) {
            state->toItems.location[0][h] = test.intercepts[h];
        }
        for (std::int32_t k = 1; k <= m; ++k) {
            EXPECT_EQ(Probability(*state, 1.0f, k, 1, TO_TEST), test.each) << "category " << k;
        }
    }

    auto state = MakeState('N', 0, 1);
    SetNominalItem(state->fromItems, 7, {{-1.1f, 0.4f}, {-0.2f, 0.9f}, {0.3f, -0.5f}, {0.8f, 0.1f}, {1.5f, -1.2f}});
    float sum = 0.0f;
    for (std::int32_t k = 1; k <= 5; ++k) {
        sum = sum + Probability(*state, 0.6f, k, 7, FROM_TEST, {0.9f, 0.3f});
    }
    EXPECT_NEAR(sum, 1.0f, 3e-7f);
    EXPECT_EQ(state->spec.currentCategoryCount, 5);
}

// A k > 1 call returns the cache of its own test as the last k = 1 call of that
// test left it, whatever item and theta it names.
TEST(ResponseProbability, NominalCachePerTest) {
    auto state = MakeState('N', 0, 1);
    SetNominalItem(state->toItems, 1, {{0.0f, 0.0f}, {0.0f, 0.0f}});                 // 1/2 each
    SetNominalItem(state->toItems, 2, {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}});  // 1/4 each
    SetNominalItem(state->fromItems, 3, {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}});
    state->fromItems.location[2][1] = std::log(5.0f);                                 // 1/8, 5/8, 1/8, 1/8

    Probability(*state, 0.0f, 1, 1, TO_TEST);
    Probability(*state, 0.0f, 1, 3, FROM_TEST);
    EXPECT_EQ(Probability(*state, 3.0f, 2, 2, TO_TEST), 0.5f);
    EXPECT_EQ(state->spec.currentCategoryCount, 4);   // item 2's count, set even from the cache
    EXPECT_NEAR(Probability(*state, -1.0f, 2, 3, FROM_TEST), 0.625f, 1e-7f);
    Probability(*state, 0.0f, 1, 2, TO_TEST);
    EXPECT_EQ(Probability(*state, 0.0f, 3, 2, TO_TEST), 0.25f);
    EXPECT_NEAR(Probability(*state, 0.0f, 2, 3, FROM_TEST), 0.625f, 1e-7f);
}

// Item numbers, columns and category counts outside the tables never index them.
TEST(ResponseProbability, OutsideTheTables) {
    auto state = MakeState('N', 0, 1);
    for (auto [k, item] : std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}, {1, 101}, {0, 1}, {10, 1}}) {
        SCOPED_TRACE("k " + std::to_string(k) + " item " + std::to_string(item));
        EXPECT_TRUE(std::isnan(Probability(*state, 0.0f, k, item, TO_TEST)));
    }
    EXPECT_EQ(state->spec.currentCategoryCount, 2);

    // A count above 9 walks the nine categories the table holds.
    state->toItems.categoryCount[0] = 12;
    float sum = 0.0f;
    for (std::int32_t k = 1; k <= 9; ++k) {
        const float p = Probability(*state, 0.0f, k, 1, TO_TEST);
        EXPECT_NEAR(p, 1.0f / 9.0f, 1e-7f);
        sum = sum + p;
    }
    EXPECT_NEAR(sum, 1.0f, 5e-7f);
    // A negative count computes nothing and leaves the cache as it was.
    state->toItems.categoryCount[1] = -3;
    EXPECT_NEAR(Probability(*state, 0.0f, 1, 2, TO_TEST), 1.0f / 9.0f, 1e-7f);
}

// A slope coefficient of 0 makes the transformed slope infinite: the results are
// exact 0 or 1 where the exponent is infinite and NaN where it is 0 times infinity.
TEST(ResponseProbability, ZeroSlopeCoefficientFlowsOn) {
    const TransformCoefficients zeroA{0.0f, 0.5f};
    auto state = MakeState('D', 2, 1);
    SetDichotomousItem(state->fromItems, 1, 1.0f, 0.0f);
    EXPECT_EQ(Probability(*state, 1.0f, 1, 1, FROM_TEST, zeroA), 1.0f);
    EXPECT_EQ(Probability(*state, 0.0f, 1, 1, FROM_TEST, zeroA), 0.0f);
    EXPECT_TRUE(std::isnan(Probability(*state, 0.5f, 1, 1, FROM_TEST, zeroA)));

    state->spec.responseModel = 'N';
    SetNominalItem(state->fromItems, 1, {{1.0f, 0.0f}, {-1.0f, 0.0f}});
    EXPECT_TRUE(std::isnan(Probability(*state, 1.0f, 1, 1, FROM_TEST, zeroA)));
}

}  // namespace
