// The category information of one test, typed item by item on the console:
// category counts for the graded and nominal models, with the high-weight
// category for the graded model, listed as they are accepted.
#include <algorithm>

#include "items/items.h"
#include "recordio/record_format.h"

namespace {

// Every dichotomous item has two categories.
constexpr std::int32_t DICHOTOMOUS_CATEGORY_COUNT = 2;

constinit const Layout CATEGORY_REQUEST{"(' FOR G OR N CASES ENTER CATEGORY INFORMATION')"};

constinit const Layout GRADED_HEADING{"(' ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT')"};
constinit const Layout GRADED_ITEM_QUESTION{"('   ITEM I = ',I3)"};
constinit const Layout GRADED_ANSWER{"(I1,1X,I1)"};
constinit const Layout HIGH_WEIGHT_REFUSED{"(' HIGH WEIGHT MUST BE 1 OR ',I1)"};
constinit const Layout GRADED_ITEM_LINE{"(2X,I3,10X,I1,13X,I1)"};

constinit const Layout NOMINAL_HEADING{"('   ITEM     N CATEGORIES')"};
constinit const Layout NOMINAL_ITEM_QUESTION{"('     ITEM  ',I3,' NC= ')"};
constinit const Layout NOMINAL_ANSWER{"(I1)"};
constinit const Layout NOMINAL_ITEM_LINE{"(4X,I3,9X,I1)"};

// One graded item: its line read until the high-weight category is 1 or the
// category count; both numbers come from the accepted line.
void EnterGradedItem(std::int32_t listingUnit, ItemParameterTable& items, std::int32_t item) {
    std::int32_t& categoryCount = items.categoryCount[item - 1];
    std::int32_t& highWeight = items.highWeightCategory[item - 1];
    FormattedWrite(SCREEN_UNIT, GRADED_ITEM_QUESTION, {Int(item)});
    FormattedRead(KEYBOARD_UNIT, GRADED_ANSWER, {Int(categoryCount), Int(highWeight)});
    while (highWeight != 1 && highWeight != categoryCount) {
        FormattedWrite(SCREEN_UNIT, HIGH_WEIGHT_REFUSED, {Int(categoryCount)});
        FormattedRead(KEYBOARD_UNIT, GRADED_ANSWER, {Int(categoryCount), Int(highWeight)});
    }
    FormattedWrite(listingUnit, GRADED_ITEM_LINE, {Int(item), Int(categoryCount), Int(highWeight)});
}

// One nominal item: its category count, taken as typed.
void EnterNominalItem(std::int32_t listingUnit, ItemParameterTable& items, std::int32_t item) {
    std::int32_t& categoryCount = items.categoryCount[item - 1];
    FormattedWrite(SCREEN_UNIT, NOMINAL_ITEM_QUESTION, {Int(item)});
    FormattedRead(KEYBOARD_UNIT, NOMINAL_ANSWER, {Int(categoryCount)});
    FormattedWrite(listingUnit, NOMINAL_ITEM_LINE, {Int(item), Int(categoryCount)});
}

}  // namespace

// Sets the category counts of every item of test (FROM_TEST or the TO test):
// 2 without a question for the dichotomous model, typed for the graded model
// with the high-weight category and for the nominal model. Ends the run at the
// end of the keyboard input or on an answer that is not a digit.
void EnterCategoryInformation(RunState& state, std::int32_t test) {
    ItemParameterTable& items = ItemTable(state, test);
    const std::int32_t itemCount =
        std::clamp(test == FROM_TEST ? state.spec.fromItemCount : state.spec.toItemCount, 0, MAX_ITEMS);
    const std::int32_t listingUnit = state.spec.listingUnit;
    const char model = state.spec.responseModel;

    if (model != 'G' && model != 'N') {
        std::fill(items.categoryCount, items.categoryCount + itemCount, DICHOTOMOUS_CATEGORY_COUNT);
        return;
    }
    FormattedWrite(SCREEN_UNIT, CATEGORY_REQUEST, {});
    if (model == 'G') {
        FormattedWrite(SCREEN_UNIT, GRADED_HEADING, {});
        FormattedWrite(listingUnit, GRADED_HEADING, {});
        for (std::int32_t item = 1; item <= itemCount; ++item) {
            EnterGradedItem(listingUnit, items, item);
        }
    } else {
        // The nominal heading goes to the listing only.
        FormattedWrite(listingUnit, NOMINAL_HEADING, {});
        for (std::int32_t item = 1; item <= itemCount; ++item) {
            EnterNominalItem(listingUnit, items, item);
        }
    }
}
