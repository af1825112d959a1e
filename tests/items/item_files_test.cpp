// Reading item parameter files: one statement per test, item or category as the
// model's layout has it, the graded reversal, the nominal contrasts and the
// normal-ogive slopes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "items/items.h"
#include "recordio/record_format.h"
#include "support/process_run.h"

namespace {

using testsupport::ScratchDirectory;

// Writes small parameter files, reads them with ReadItemFile and compares the resulting item table
// with values worked out by hand. Each test takes a state from FromTest, adjusts its metric, form
// and category counts, and hands it with the file's text to ReadFromFile, which connects the FROM
// unit and runs the read. For the graded and nominal layouts the category counts must be set
// before the read, because they decide how many values an item takes. Surplus values and records
// in the files show where one read statement ends and the next begins.
TextField Field(const std::string& text) {
    TextField field;
    field.fill(' ');
    text.copy(field.data(), field.size());
    return field;
}

// One record of values, each right-justified in ten columns.
std::string Columns(const std::vector<std::string>& values) {
    std::string record;
    for (const auto& value : values) {
        // A value may have at most ten characters, because the subtraction is unsigned and would
        // wrap for a longer one. "0.8" gets seven blanks, so it ends exactly at the edge of its
        // F10.4 field.
        record += std::string(10 - value.size(), ' ') + value;
    }
    return record + "\n";
}

// Builds a new state on every call, so nothing read in an earlier case can satisfy a later
// expectation. Metric 'L' leaves slopes unscaled and form 'G' matters to the nominal model; tests
// override either one afterwards. Category counts are left to the caller.
std::unique_ptr<RunState> FromTest(char model, std::int32_t itemCount, const std::string& format) {
    auto state = std::make_unique<RunState>();
    state->spec.responseModel = model;
    state->spec.fromItemCount = itemCount;
    state->spec.fromFormat = Field(format);
    state->spec.fromMetric = 'L';
    state->spec.fromFileForm = 'G';
    return state;
}

// Reads the FROM test of state from a file holding text.
void ReadFromFile(RunState& state, const std::string& text) {
    ScratchDirectory dir;
    dir.Write("from.dat", text);
    ConnectUnit(FROM_ITEM_UNIT, (dir / "from.dat").string(), UnitMode::Read);
    try {
        ReadItemFile(state, FROM_TEST);
    } catch (const RunEnd& end) {
        // The run end is recorded as a failure and not passed on, so the units are still
        // disconnected below. The failure is not fatal: the caller goes on to compare whatever the
        // table then holds.
        ADD_FAILURE() << "the read ended the run with status " << end.exitStatus;
    }
    // Must run while dir still exists, and before the next call connects FROM_ITEM_UNIT again; the
    // tests call this function in loops.
    DisconnectAllUnits();
}

// One file layout with the table it must produce. The slope, difficulty and asymptote vectors are
// indexed by item, and slope holds the value after any normal-ogive scaling.
struct DichotomousCase {
    const char* name;
    std::int32_t parameterCount;
    char metric;
    std::string format;
    std::string file;
    std::vector<float> slope;
    std::vector<float> difficulty;
    std::vector<float> asymptote;
};

// Shows that all items are read by a single statement, whose values run on across records. Under
// (4F10.4) the second item must come from columns three and four of the first record, giving slope
// 1.2; a statement per item would start a new record and give 1.5. The extra text record in the
// first file must stay unread, since the list is full after four items.
TEST(ReadItemFile, DichotomousTestIsOneStatementInItemOrder) {
    // Four two-parameter items: one item a record, or two items a record.
    const std::string oneItemARecord = Columns({"0.8", "-1.0"}) + Columns({"1.2", "0.5"}) +
                                       Columns({"1.5", "1.25"}) + Columns({"0.6", "2.0"}) +
                                       "not an item record\n";
    const std::string twoItemsARecord =
        Columns({"0.8", "-1.0", "1.2", "0.5"}) + Columns({"1.5", "1.25", "0.6", "2.0"});
    const std::vector<float> slopes{0.8f, 1.2f, 1.5f, 0.6f};
    const std::vector<float> difficulties{-1.0f, 0.5f, 1.25f, 2.0f};
    const std::vector<float> zeros{0.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<float> ones{1.0f, 1.0f, 1.0f, 1.0f};
    // Formed with the same float multiplication the expectation needs, so the comparison can be
    // exact. Difficulties are not scaled.
    const std::vector<float> normalSlopes{0.8f * 1.702f, 1.2f * 1.702f, 1.5f * 1.702f, 0.6f * 1.702f};
    // Three values fill the first record under (3F10.4), and the fourth item continues on the next
    // record by reusing the format.
    const std::string difficultiesOnly = Columns({"-1.0", "0.5", "1.25"}) + Columns({"2.0"});
    const std::string threeParameters = Columns({"0.8", "-1.0", "0.2", "1.2", "0.5", "0.25"}) +
                                        Columns({"1.5", "1.25", "0.0", "0.6", "2.0", "0.125"});

    // The one-parameter cases expect slope 1 in both metrics: the 1.702 factor applies to slopes
    // read from the file, not to the fixed slope.
    const std::vector<DichotomousCase> cases{
        {"2PL, (2F10.4)", 2, 'L', "(2F10.4)", oneItemARecord, slopes, difficulties, zeros},
        {"2PL, (4F10.4)", 2, 'L', "(4F10.4)", twoItemsARecord, slopes, difficulties, zeros},
        {"1PL", 1, 'L', "(3F10.4)", difficultiesOnly, ones, difficulties, zeros},
        {"3PL", 3, 'L', "(6F10.4)", threeParameters, slopes, difficulties, {0.2f, 0.25f, 0.0f, 0.125f}},
        {"2PL, normal ogive", 2, 'N', "(2F10.4)", oneItemARecord, normalSlopes, difficulties, zeros},
        {"1PL, normal ogive", 1, 'N', "(3F10.4)", difficultiesOnly, ones, difficulties, zeros},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = FromTest('D', 4, c.format);
        state->spec.iccParameterCount = c.parameterCount;
        state->spec.fromMetric = c.metric;
        for (std::int32_t j = 0; j < 4; ++j) {
            state->fromItems.categoryCount[j] = 2;
            state->fromItems.slope[j] = 9.0f;       // what the read must replace
            state->fromItems.asymptote[j] = 9.0f;
        }
        ReadFromFile(*state, c.file);
        for (std::size_t j = 0; j < 4; ++j) {
            SCOPED_TRACE("item " + std::to_string(j + 1));
            EXPECT_EQ(state->fromItems.slope[j], c.slope[j]);
            EXPECT_EQ(state->fromItems.location[j][0], c.difficulty[j]);
            EXPECT_EQ(state->fromItems.asymptote[j], c.asymptote[j]);
        }
    }
}

// Shows the order of the boundaries and the start of a new record for every item. Item 1 has its
// high weight on category 1, so -1.0, 0.0, 1.5 is stored as 1.5, 0.0, -1.0, while item 2 keeps its
// order.
TEST(ReadItemFile, GradedItemIsOneStatementWithBoundariesFromTheLowWeightEnd) {
    // Items: 4 categories high weight 1 (reversed); 4 categories high weight 4
    // (as read); 1 category (slope only); 3 categories high weight 1, whose
    // record holds a value more than the item needs.
    const std::string file = Columns({"1.2", "-1.0", "0.0", "1.5"}) + Columns({"0.9", "-0.5", "0.25", "1.0"}) +
                             Columns({"1.1", "7.0", "7.0", "7.0"}) + Columns({"1.3", "-0.2", "0.4", "9.9"});
    for (const char metric : {'L', 'N'}) {
        SCOPED_TRACE(std::string("metric ") + metric);
        auto state = FromTest('G', 4, "(4F10.4)");
        state->spec.fromMetric = metric;
        const std::int32_t categories[4] = {4, 4, 1, 3};
        const std::int32_t highWeight[4] = {1, 4, 1, 1};
        for (std::int32_t j = 0; j < 4; ++j) {
            state->fromItems.categoryCount[j] = categories[j];
            state->fromItems.highWeightCategory[j] = highWeight[j];
        }
        ReadFromFile(*state, file);

        // Only the slope takes the factor; the boundary expectations below are the same for both
        // metrics.
        const float factor = metric == 'N' ? 1.702f : 1.0f;
        const ItemParameterTable& items = state->fromItems;
        EXPECT_EQ(items.slope[0], 1.2f * factor);
        EXPECT_EQ(items.location[0][0], 1.5f);
        EXPECT_EQ(items.location[0][1], 0.0f);
        EXPECT_EQ(items.location[0][2], -1.0f);
        EXPECT_EQ(items.slope[1], 0.9f * factor);
        EXPECT_EQ(items.location[1][0], -0.5f);
        EXPECT_EQ(items.location[1][1], 0.25f);
        EXPECT_EQ(items.location[1][2], 1.0f);
        EXPECT_EQ(items.slope[2], 1.1f * factor);
        // With one category there are no boundaries, so none of the 7.0 values on the record may
        // reach the table.
        EXPECT_EQ(items.location[2][0], 0.0f);
        EXPECT_EQ(items.slope[3], 1.3f * factor);
        // Three categories have two boundaries, and only those two are reversed. If the surplus
        // 9.9 took part, it would land here in place of 0.4.
        EXPECT_EQ(items.location[3][0], 0.4f);
        EXPECT_EQ(items.location[3][1], -0.2f);
        EXPECT_EQ(items.location[3][2], 0.0f);
    }
}

// An item of m categories reads 3(m - 1) values: m - 1 slope contrasts, m - 1 intercept contrasts
// and m - 1 unused ones. That makes six, none and three values here. If item 2 did not use up its
// record, item 3 would read the 8.0 values.
TEST(ReadItemFile, MultilogItemIsOneStatementOfDeviationContrasts) {
    // Item 1 (3 categories) spans two records under (4F10.4); its last two
    // values are not used. Item 2 (1 category) reads no values but skips a
    // record. Item 3 (2 categories) reads three values from one record.
    const std::string file = Columns({"0.6", "1.2", "-0.3", "0.9"}) + Columns({"5.0", "6.0"}) +
                             Columns({"8.0", "8.0"}) + Columns({"0.4", "-0.8", "3.0", "3.0"});
    auto state = FromTest('N', 3, "(4F10.4)");
    state->spec.fromFileForm = 'M';
    const std::int32_t categories[3] = {3, 1, 2};
    for (std::int32_t j = 0; j < 3; ++j) {
        state->fromItems.categoryCount[j] = categories[j];
        // Item 2 has no contrasts to read, so its expected zeros prove that the read stores them
        // over this 9.0.
        state->fromItems.nominalSlope[j][0] = 9.0f;
        state->fromItems.location[j][0] = 9.0f;
    }
    ReadFromFile(*state, file);

    const ItemParameterTable& items = state->fromItems;
    // The contrasts are taken against category 1 and then centred on their mean. Slopes 0, 0.6,
    // 1.2 have mean 0.6 and become -0.6, 0, 0.6; intercepts 0, -0.3, 0.9 have mean 0.2 and become
    // -0.2, -0.5, 0.7. Centring rounds, hence the tolerance.
    const float slopes0[3] = {-0.6f, 0.0f, 0.6f};
    const float intercepts0[3] = {-0.2f, -0.5f, 0.7f};
    for (std::int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("item 1, category " + std::to_string(k + 1));
        EXPECT_NEAR(items.nominalSlope[0][k], slopes0[k], 1.0e-6f);
        EXPECT_NEAR(items.location[0][k], intercepts0[k], 1.0e-6f);
    }
    EXPECT_EQ(items.nominalSlope[1][0], 0.0f);
    EXPECT_EQ(items.location[1][0], 0.0f);
    EXPECT_NEAR(items.nominalSlope[2][0], -0.2f, 1.0e-6f);
    EXPECT_NEAR(items.nominalSlope[2][1], 0.2f, 1.0e-6f);
    EXPECT_NEAR(items.location[2][0], 0.4f, 1.0e-6f);
    EXPECT_NEAR(items.location[2][1], -0.4f, 1.0e-6f);
    EXPECT_EQ(items.slope[0], 0.0f);
    // After the read this field holds the category count of the last item, not the largest one,
    // which is 3.
    EXPECT_EQ(state->spec.currentCategoryCount, 2);
}

// Each category takes a slope and an intercept from its own record. A single statement for the
// whole item would carry on along the first record and give category 2 the 77.0 values.
TEST(ReadItemFile, TolvarItemIsOneStatementPerCategory) {
    // Every category record holds two values more than the category needs.
    const std::string file = Columns({"0.5", "-1.0", "77.0", "77.0"}) + Columns({"-0.25", "0.5", "77.0", "77.0"}) +
                             Columns({"1.0", "0.75", "77.0", "77.0"}) + Columns({"1.5", "0.1", "77.0", "77.0"}) +
                             Columns({"-1.5", "-0.1", "77.0", "77.0"});
    auto state = FromTest('N', 2, "(4F10.4)");
    state->spec.fromFileForm = 'G';
    state->fromItems.categoryCount[0] = 3;
    state->fromItems.categoryCount[1] = 2;
    ReadFromFile(*state, file);

    const ItemParameterTable& items = state->fromItems;
    // The values are stored as read, without centring: item 1's slopes sum to 1.25, not 0. That is
    // why exact comparison works here.
    EXPECT_EQ(items.nominalSlope[0][0], 0.5f);
    EXPECT_EQ(items.location[0][0], -1.0f);
    EXPECT_EQ(items.nominalSlope[0][1], -0.25f);
    EXPECT_EQ(items.location[0][1], 0.5f);
    EXPECT_EQ(items.nominalSlope[0][2], 1.0f);
    EXPECT_EQ(items.location[0][2], 0.75f);
    EXPECT_EQ(items.nominalSlope[1][0], 1.5f);
    EXPECT_EQ(items.location[1][0], 0.1f);
    EXPECT_EQ(items.nominalSlope[1][1], -1.5f);
    EXPECT_EQ(items.location[1][1], -0.1f);
    EXPECT_EQ(state->spec.currentCategoryCount, 2);
}

}  // namespace
