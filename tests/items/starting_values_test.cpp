// The starting point (A, K) from the anchor items, its record in the listing and
// the fallback when the anchors give no finite value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "items/item_input.h"
#include "recordio/record_format.h"

namespace {

// Builds small FROM and TO tests in memory, computes the starting A and K from their anchors, and
// checks both the coefficients and the listing record. Fill or NominalState loads the tables, then
// StartingValues runs the computation with the listing unit held in memory and returns what was
// written. The dichotomous and graded models go through anchor means, whereas the nominal model
// works category by category on paired items. The last test covers starts that are not finite.
struct Item {
    std::int32_t isAnchor;
    std::int32_t categoryCount;
    float slope;
    std::vector<float> locations;
};

// Item j of the list goes to index j of both the table and the anchor flags. Only the listed
// locations are written, so a case can put a value behind the last boundary to show that it is
// ignored.
void Fill(ItemParameterTable& items, AnchorList& anchors, const std::vector<Item>& list) {
    for (std::size_t j = 0; j < list.size(); ++j) {
        anchors.isAnchor[j] = list[j].isAnchor;
        items.categoryCount[j] = list[j].categoryCount;
        items.slope[j] = list[j].slope;
        for (std::size_t k = 0; k < list[j].locations.size(); ++k) {
            items.location[j][k] = list[j].locations[k];
        }
    }
}

// Runs the starting values on state with the listing held in memory; returns
// the listing's records.
std::vector<std::string> StartingValues(RunState& state, TransformCoefficients& coefficients, float entryCount,
                                        float categoryTotal) {
    state.spec.listingUnit = LISTING_UNIT;
    state.spec.pointCount = 15;
    // The unit has to be connected before the computation writes its record, and the records have
    // to be fetched before it is disconnected.
    ConnectMemoryUnit(LISTING_UNIT, {});
    AnchorMeans fromMeans;
    // The FROM means must be ready before ComputeStartingValues receives them. Nominal items have
    // no common slope to average, so for them fromMeans is passed on as constructed.
    if (state.spec.responseModel != 'N') {
        ComputeAnchorMeans(state, FROM_TEST, entryCount, fromMeans);
    }
    ComputeStartingValues(state, coefficients, fromMeans, entryCount, categoryTotal);
    std::vector<std::string> records = MemoryUnitRecords(LISTING_UNIT);
    DisconnectUnit(LISTING_UNIT);
    return records;
}

// The entryCount field is the number of entries in the FROM anchor list, repeats included, so it
// can exceed the number of flagged items.
struct MeansCase {
    const char* name;
    char model;
    float entryCount;
    std::vector<Item> from;
    std::vector<Item> to;
    float A;
    float K;
    std::string record;
};

// A is the FROM mean slope over the TO mean slope, and K is the TO mean location minus A times the
// FROM mean location. In the first case A = 1.5 / 0.75 = 2 and K = 2 - 2 * 0 = 2.
TEST(StartingValues, MeanSlopesGiveAAndMeanLocationsGiveK) {
    // In the graded case the FROM boundaries -1, 2, 2 have mean 1 and the TO boundaries 1, 4, 4
    // have mean 3, so K = 3 - 2 * 1 = 1. Averaging within each item first would give means 1.25
    // and 3.25, and K = 0.75.
    const std::vector<MeansCase> cases{
        {"two parameters",
         'D',
         2.0f,
         {{1, 2, 1.0f, {-1.0f}}, {1, 2, 2.0f, {1.0f}}},
         {{1, 2, 0.5f, {0.0f}}, {1, 2, 1.0f, {4.0f}}},
         2.0f,
         2.0f,
         " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    2.0000"},
        // FROM list 1,1,2 against TO list 1,2,3: both slope sums are divided by
        // the FROM entry count 3; the non-anchor FROM item 3 does not count.
        {"repeated FROM entry",
         'D',
         3.0f,
         {{1, 2, 1.0f, {0.0f}}, {1, 2, 2.0f, {0.0f}}, {0, 2, 50.0f, {50.0f}}},
         {{1, 2, 0.5f, {1.0f}}, {1, 2, 0.5f, {1.0f}}, {1, 2, 0.5f, {1.0f}}},
         2.0f,
         1.0f,
         " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    1.0000"},
        // Every boundary counts once; the column behind the last boundary does not.
        {"graded",
         'G',
         2.0f,
         {{1, 3, 1.0f, {-1.0f, 2.0f}}, {1, 2, 1.0f, {2.0f, 100.0f}}},
         {{1, 3, 0.5f, {1.0f, 4.0f}}, {1, 2, 0.5f, {4.0f, 100.0f}}},
         2.0f,
         1.0f,
         " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    1.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<RunState>();
        state->spec.responseModel = c.model;
        state->spec.fromItemCount = static_cast<std::int32_t>(c.from.size());
        state->spec.toItemCount = static_cast<std::int32_t>(c.to.size());
        Fill(state->fromItems, state->fromAnchors, c.from);
        Fill(state->toItems, state->toAnchors, c.to);
        TransformCoefficients coefficients;
        const auto records = StartingValues(*state, coefficients, c.entryCount, 0.0f);
        // The inputs are chosen so that sums and quotients come out exactly in float, which allows
        // equality without a tolerance.
        EXPECT_EQ(coefficients.A, c.A);
        EXPECT_EQ(coefficients.K, c.K);
        // The divisor must be the point count of 15 set in StartingValues, stored as a float.
        EXPECT_EQ(state->spec.pointDivisor, 15.0f);
        // Fatal on purpose, since the next line indexes the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], c.record) << "[" << records[0] << "]";
    }
}

// One nominal FROM anchor of two categories, paired with TO item 2.
struct NominalCase {
    const char* name;
    float fromSlope[2];
    float fromIntercept[2];
    float toSlope[2];
    float toIntercept[2];
    float A;
    float K;
};

std::unique_ptr<RunState> NominalState(const NominalCase& c) {
    auto state = std::make_unique<RunState>();
    state->spec.responseModel = 'N';
    state->spec.fromItemCount = 1;
    state->spec.toItemCount = 2;
    state->fromAnchors.isAnchor[0] = 1;
    // Item numbers here count from 1 while the tables count from 0, so partner 2 is index 1 below.
    // TO item 1 gets no data, so using the FROM item's own number in place of the pairing would
    // miss the expected values.
    state->fromAnchors.pairedToItem[0] = 2;
    state->fromItems.categoryCount[0] = 2;
    state->toItems.categoryCount[1] = 2;
    for (std::int32_t k = 0; k < 2; ++k) {
        state->fromItems.nominalSlope[0][k] = c.fromSlope[k];
        state->fromItems.location[0][k] = c.fromIntercept[k];
        state->toItems.nominalSlope[1][k] = c.toSlope[k];
        state->toItems.location[1][k] = c.toIntercept[k];
    }
    return state;
}

// A is the mean over categories of FROM slope / TO slope, each ratio held within -7 and 7. K is
// the mean of (FROM intercept - TO intercept) / TO slope, each held within -10 and 10. In the
// first case A = (7 + 1) / 2 = 4 and K = (0 + 10) / 2 = 5. Bounding comes before averaging: the
// unbounded ratios would give A = 10.5.
TEST(StartingValues, NominalRatiosAndDifferencesAreBounded) {
    const std::vector<NominalCase> cases{
        // 1.0 / 0.05 = 20 counts 7; (3 - -2) / 0.25 = 20 counts 10.
        {"above the bounds", {1.0f, 0.25f}, {0.0f, 3.0f}, {0.05f, 0.25f}, {0.0f, -2.0f}, 4.0f, 5.0f},
        {"below the bounds", {-1.0f, 0.25f}, {0.0f, -2.0f}, {0.05f, 0.25f}, {0.0f, 3.0f}, -3.0f, -5.0f},
        // 0.5 / 0.25 = 2 and 1.0; (1 - 0) / 0.25 = 4 and (0.5 - 1.5) / 1 = -1.
        {"within the bounds", {0.5f, 1.0f}, {1.0f, 0.5f}, {0.25f, 1.0f}, {0.0f, 1.5f}, 1.5f, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = NominalState(c);
        TransformCoefficients coefficients;
        // The category total of 2 is the divisor of both means: one anchor with two categories.
        StartingValues(*state, coefficients, 1.0f, 2.0f);
        EXPECT_EQ(coefficients.A, c.A);
        EXPECT_EQ(coefficients.K, c.K);
    }
}

// One coefficient that is not finite replaces both. Without boundaries the mean location is 0 / 0,
// yet A alone would be 1 / 2 = 0.5; the test still expects A = 1. With a TO mean slope of 0, A
// itself is a division by zero.
TEST(StartingValues, NonFiniteStartIsReplacedByIdentity) {
    // The listing must show the replaced values, so the replacement has to happen before the
    // record is written.
    const std::string identity = " INITIAL VALUE FOR A=    1.0000  INITIAL VALUE FOR K=    0.0000";
    struct Case {
        const char* name;
        char model;
        std::vector<Item> from;
        std::vector<Item> to;
    };
    const std::vector<Case> cases{
        {"no boundaries", 'G', {{1, 1, 1.0f, {}}}, {{1, 1, 2.0f, {}}}},
        {"TO mean slope 0", 'D', {{1, 2, 1.0f, {0.5f}}}, {{1, 2, 0.0f, {1.0f}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<RunState>();
        state->spec.responseModel = c.model;
        state->spec.fromItemCount = 1;
        state->spec.toItemCount = 1;
        Fill(state->fromItems, state->fromAnchors, c.from);
        Fill(state->toItems, state->toAnchors, c.to);
        TransformCoefficients coefficients;
        const auto records = StartingValues(*state, coefficients, 1.0f, 0.0f);
        EXPECT_EQ(coefficients.A, 1.0f);
        EXPECT_EQ(coefficients.K, 0.0f);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], identity) << "[" << records[0] << "]";
    }

    SCOPED_TRACE("nominal 0/0");
    // Category 1 has slope 0 on both sides, so its ratio is 0 / 0. That NaN must come through the
    // bounding and reach the mean, although category 2 gives a plain 1 / 1; were it turned into a
    // bound, the start would look finite and be kept.
    auto state = NominalState({"", {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, 0.0f, 0.0f});
    TransformCoefficients coefficients;
    const auto records = StartingValues(*state, coefficients, 1.0f, 2.0f);
    EXPECT_EQ(coefficients.A, 1.0f);
    EXPECT_EQ(coefficients.K, 0.0f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], identity) << "[" << records[0] << "]";
}

}  // namespace
