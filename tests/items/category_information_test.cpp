// Category information typed item by item: the graded high-weight check and its
// message, the nominal counts, the listing tables, and the silent dichotomous case.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "items/items.h"
#include "recordio/record_format.h"
#include "support/process_run.h"
#include "support/scripted_console.h"

namespace {

using testsupport::Records;
using testsupport::RunScripted;
using testsupport::ScriptedRun;

struct CategoryRun {
    ScriptedRun run;
    std::unique_ptr<RunState> state = std::make_unique<RunState>();
};

CategoryRun RunCategories(char model, std::int32_t test, std::int32_t itemCount, const std::string& keyboard) {
    CategoryRun result;
    RunState& state = *result.state;
    state.spec.listingUnit = LISTING_UNIT;
    state.spec.responseModel = model;
    // The other test has a different count, so using the wrong one shows.
    state.spec.fromItemCount = test == FROM_TEST ? itemCount : itemCount + 5;
    state.spec.toItemCount = test == FROM_TEST ? itemCount + 5 : itemCount;
    result.run = RunScripted(keyboard, [&state, test] { EnterCategoryInformation(state, test); });
    return result;
}

TEST(CategoryInformation, GradedChecksTheHighWeightCategory) {
    // Item 2: 4 2 is refused, then 4,1 (any character in column 2). Item 3: a
    // lone 3 reads its high weight as 0 and is refused; the next line replaces
    // both numbers.
    CategoryRun c = RunCategories('G', FROM_TEST, 3, "3 3\n4 2\n4,1\n3\n2 2\n");
    ASSERT_FALSE(c.run.runEnded) << c.run.errors;
    EXPECT_EQ(c.run.screen, Records({" FOR G OR N CASES ENTER CATEGORY INFORMATION",
                                     " ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT",
                                     "   ITEM I =   1",
                                     "   ITEM I =   2",
                                     " HIGH WEIGHT MUST BE 1 OR 4",
                                     "   ITEM I =   3",
                                     " HIGH WEIGHT MUST BE 1 OR 3"}));
    // Item number in columns 3 to 5, count in column 16, high weight in column 30.
    EXPECT_EQ(c.run.listing, Records({" ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT",
                                      "    1          3             3",
                                      "    2          4             1",
                                      "    3          2             2"}));
    const ItemParameterTable& items = c.state->fromItems;
    EXPECT_EQ(items.categoryCount[0], 3);
    EXPECT_EQ(items.highWeightCategory[0], 3);
    EXPECT_EQ(items.categoryCount[1], 4);
    EXPECT_EQ(items.highWeightCategory[1], 1);
    EXPECT_EQ(items.categoryCount[2], 2);
    EXPECT_EQ(items.highWeightCategory[2], 2);
    EXPECT_EQ(items.categoryCount[3], 0);
}

TEST(CategoryInformation, NominalAsksCountsAndListsThemUnderAListingOnlyHeading) {
    CategoryRun c = RunCategories('N', TO_TEST, 2, "3\n5\n");
    ASSERT_FALSE(c.run.runEnded) << c.run.errors;
    EXPECT_EQ(c.run.screen, Records({" FOR G OR N CASES ENTER CATEGORY INFORMATION",
                                     "     ITEM    1 NC= ",
                                     "     ITEM    2 NC= "}));
    EXPECT_EQ(c.run.listing, Records({"   ITEM     N CATEGORIES",
                                      "      1         3",
                                      "      2         5"}));
    EXPECT_EQ(c.state->toItems.categoryCount[0], 3);
    EXPECT_EQ(c.state->toItems.categoryCount[1], 5);
    EXPECT_EQ(c.state->toItems.categoryCount[2], 0);
}

TEST(CategoryInformation, DichotomousSetsTwoCategoriesWithoutAQuestion) {
    // No keyboard input at all: a read would end the run.
    CategoryRun c = RunCategories('X', TO_TEST, 3, "");
    ASSERT_FALSE(c.run.runEnded) << c.run.errors;
    EXPECT_EQ(c.run.screen, "");
    EXPECT_EQ(c.run.listing, "");
    EXPECT_EQ(c.state->toItems.categoryCount[0], 2);
    EXPECT_EQ(c.state->toItems.categoryCount[2], 2);
    EXPECT_EQ(c.state->toItems.categoryCount[3], 0);
}

}  // namespace
