// The transformed item parameter file and the item statistics in the listing,
// for each model, with coefficients A = 2 and K = 1 unless a case says otherwise.
#include <gtest/gtest.h>

#include "reports/reports.h"
#include "reports/report_fixture.h"

namespace {

using reporttest::Field;
using testsupport::Records;

const std::vector<std::string> ITEM_STATISTICS_HEADING = {"", "", "  SUMMARY STATISTICS FOR TRANSFORMED ITEMS "};

std::vector<std::string> WithHeading(const std::vector<std::string>& lines) {
    std::vector<std::string> listing = ITEM_STATISTICS_HEADING;
    listing.insert(listing.end(), lines.begin(), lines.end());
    return listing;
}

class TransformedItems : public reporttest::ReportRun {
protected:
    void SetUp() override {
        ReportRun::SetUp();
        state_->spec.transformedItemFileName = Field("ITEMS.OUT");
        state_->spec.toMetric = 'L';
        state_->spec.responseModel = 'D';
    }
    void Write(float A, float K) {
        const TransformCoefficients coefficients{A, K};
        EXPECT_EQ(Run([&] { WriteTransformedItems(*state_, coefficients); }), -1);
    }
    std::string File() { return dir_.Read("ITEMS.OUT"); }
};

// Two parameters: an empty line, then a* and b* under F10.3, per item. The
// statistics cover every FROM item although only the first is an anchor.
TEST_F(TransformedItems, TwoParameterItemsAndStatisticsOverAllItems) {
    RunState& s = *state_;
    s.spec.iccParameterCount = 2;
    s.spec.fromItemCount = 3;
    const float slopes[] = {1.0f, 3.0f, 2.0f};
    const float difficulties[] = {0.0f, -1.0f, 0.25f};
    for (int i = 0; i < 3; ++i) {
        s.fromItems.slope[i] = slopes[i];
        s.fromItems.location[i][0] = difficulties[i];
    }
    s.fromAnchors.isAnchor[0] = 1;

    Write(2.0f, 1.0f);

    EXPECT_EQ(File(), Records({"", "     0.500     1.000", "", "     1.500    -1.000", "", "     1.000     1.500"}));
    EXPECT_EQ(Listing(), WithHeading({"     MEAN B=    0.500 VARIANCE B=    1.750  STD DEV B=    1.323",
                                      "     MEAN A=    1.000 VARIANCE A=    0.250  STD DEV A=    0.500"}));
}

// Three parameters: one statement over all items gives one F12.6 line per item;
// a normal-ogive TO metric divides the slopes by 1.702 but not the difficulties,
// and the asymptotes are written as they are.
TEST_F(TransformedItems, ThreeParameterItemsOnNormalOgiveMetric) {
    RunState& s = *state_;
    s.spec.iccParameterCount = 3;
    s.spec.toMetric = 'N';
    s.spec.fromItemCount = 2;
    s.fromItems.slope[0] = 3.404f;   // 2 * 1.702: a* = 1
    s.fromItems.slope[1] = 6.808f;   // 4 * 1.702: a* = 2
    s.fromItems.location[0][0] = 0.5f;
    s.fromItems.location[1][0] = -1.5f;
    s.fromItems.asymptote[0] = 0.1f;
    s.fromItems.asymptote[1] = 0.3f;

    Write(2.0f, 1.0f);

    EXPECT_EQ(File(), Records({"    1.000000    2.000000    0.100000", "    2.000000   -2.000000    0.300000"}));
    EXPECT_EQ(Listing(), WithHeading({"     MEAN B=    0.000 VARIANCE B=    8.000  STD DEV B=    2.828",
                                      "     MEAN A=    1.500 VARIANCE A=    0.500  STD DEV A=    0.707",
                                      "     MEAN C=    0.200 VARIANCE C=    0.020  STD DEV C=    0.141"}));
    EXPECT_EQ(s.transformed.slope[1], 2.0f);
}

// One parameter: b* alone, one F12.6 line per item, and only the B statistics;
// the undefined and the rounding-negative variances.
TEST_F(TransformedItems, OneParameterItemsAndTheirStatistics) {
    struct Case {
        const char* name;
        float A;
        float K;
        std::vector<float> difficulties;
        std::vector<std::string> file;
        std::string statistics;
    };
    const std::vector<Case> cases = {
        {"three items", 2.0f, 1.0f, {0.0f, 1.0f, -0.5f}, {"    1.000000", "    3.000000", "    0.000000"},
         "     MEAN B=    1.333 VARIANCE B=    2.333  STD DEV B=    1.528"},
        {"one item: no variance", 2.0f, 1.0f, {0.5f}, {"    2.000000"},
         "     MEAN B=    2.000 VARIANCE B=      NaN  STD DEV B=      NaN"},
        // 3 * (3 * 1.1^2) falls below (3 * 1.1)^2 in single precision.
        {"equal items: variance rounded below zero", 1.0f, 0.0f, {1.1f, 1.1f, 1.1f},
         {"    1.100000", "    1.100000", "    1.100000"},
         "     MEAN B=    1.100 VARIANCE B=    0.000  STD DEV B=    0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        RunState& s = *state_;
        s.spec.iccParameterCount = 1;
        s.spec.fromItemCount = static_cast<std::int32_t>(c.difficulties.size());
        for (std::size_t i = 0; i < c.difficulties.size(); ++i) {
            s.fromItems.slope[i] = 1.0f;
            s.fromItems.location[i][0] = c.difficulties[i];
        }

        Write(c.A, c.K);

        EXPECT_EQ(File(), Records(c.file));
        EXPECT_EQ(Listing(), WithHeading({c.statistics}));
    }
}

// Graded: a* and the boundaries on one line after an empty line; an item whose
// high weight is on category 1 is written in its file's order again; an item
// without categories writes its slope alone. No statistics.
TEST_F(TransformedItems, GradedItemsInFileOrder) {
    RunState& s = *state_;
    s.spec.responseModel = 'G';
    s.spec.toMetric = 'N';
    s.spec.fromItemCount = 3;
    s.fromItems.categoryCount[0] = 4;
    s.fromItems.highWeightCategory[0] = 4;
    s.fromItems.slope[0] = 3.404f;
    s.fromItems.location[0][0] = -1.0f;
    s.fromItems.location[0][1] = 0.0f;
    s.fromItems.location[0][2] = 1.5f;
    // Read from its file as 0.5, -0.5 and held reversed.
    s.fromItems.categoryCount[1] = 3;
    s.fromItems.highWeightCategory[1] = 1;
    s.fromItems.slope[1] = 6.808f;
    s.fromItems.location[1][0] = -0.5f;
    s.fromItems.location[1][1] = 0.5f;
    s.fromItems.categoryCount[2] = 0;
    s.fromItems.slope[2] = 1.702f;

    Write(2.0f, 1.0f);

    EXPECT_EQ(File(), Records({"", "     1.000    -1.000     1.000     4.000", "", "     2.000     2.000     0.000", "",
                               "     0.500"}));
    EXPECT_TRUE(Listing().empty());
    EXPECT_EQ(s.transformed.location[1][0], 2.0f);
    EXPECT_EQ(s.transformed.location[1][1], 0.0f);
}

// Nominal: one 2F12.6 line per category, a*k = ak/A and c*k = ck - a*k*K, with
// no metric conversion whatever the TO metric. No statistics.
TEST_F(TransformedItems, NominalCategories) {
    RunState& s = *state_;
    s.spec.responseModel = 'N';
    s.spec.toMetric = 'N';
    s.spec.fromItemCount = 2;
    s.fromItems.categoryCount[0] = 3;
    const float slopes0[] = {1.0f, -2.0f, 0.5f};
    const float intercepts0[] = {0.0f, 1.0f, -0.5f};
    for (int k = 0; k < 3; ++k) {
        s.fromItems.nominalSlope[0][k] = slopes0[k];
        s.fromItems.location[0][k] = intercepts0[k];
    }
    s.fromItems.categoryCount[1] = 2;
    s.fromItems.nominalSlope[1][0] = 2.0f;
    s.fromItems.nominalSlope[1][1] = -2.0f;
    s.fromItems.location[1][0] = 1.0f;
    s.fromItems.location[1][1] = -1.0f;

    Write(2.0f, 1.0f);

    EXPECT_EQ(File(), Records({"    0.500000   -0.500000", "   -1.000000    2.000000", "    0.250000   -0.750000",
                               "    1.000000    0.000000", "   -1.000000    0.000000"}));
    EXPECT_TRUE(Listing().empty());
    EXPECT_EQ(s.spec.currentCategoryCount, 2);
}

}  // namespace
