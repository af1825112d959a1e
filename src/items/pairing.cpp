// The checks on the two anchor lists: the comparison of their lengths and, for
// the nominal model, the pairing of every FROM anchor with a TO item.
#include <algorithm>
#include <charconv>
#include <string>

#include "items/item_input.h"
#include "items/items.h"
#include "recordio/record_format.h"

namespace {

constinit const Layout ANCHOR_COUNT_MISMATCH{
    R"fmt((' NUMBER OF ANCHOR ITEMS NOT EQUAL:  "TO"= ',I4,' "FROM"= ',I4))fmt"};
constinit const Layout PAIRING_QUESTION{"(' SPECIFY ITEM PAIRING? Y/N ')"};
constinit const Layout ANSWER_LETTER{"(A1)"};
constinit const Layout PARTNER_QUESTION{R"fmt((' "FROM" ITEM ',I3,' IS MATCHED WITH "TO" ITEM '))fmt"};
constinit const Layout PARTNER_ANSWER{"(I3)"};
constinit const Layout CATEGORY_MISMATCH{
    R"fmt((' NUMBER OF CATEGORIES DO NOT MATCH: "FROM"= ',I1,'  "TO"= ',I1))fmt"};
constinit const Layout NOT_TO_ANCHOR{R"fmt(('ITEM ',I3,' NOT ON "TO" ANCHOR ITEM LIST'))fmt"};
constinit const Layout SPECIFICATION_MISMATCH{"(' ITEM SPECIFICATION MISMATCH, ITEM ',I3)"};
constinit const Layout PAIRS_HEADING{
    R"fmt(('        LIST OF ITEM ID PAIRS',/,'        "FROM"      "TO"'))fmt"};
constinit const Layout PAIR_LINE{"(9X,I3,6X,I3)"};

// Wrong partners allowed over the whole pairing dialogue; the next one ends the run.
constexpr std::int32_t MAX_WRONG_ANSWERS = 3;

// value as an I4 field: right-justified in four columns, four asterisks when it
// does not fit.
std::string IntegerField4(std::int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const std::string text(digits, result.ptr);
    if (text.size() > 4) {
        return "****";
    }
    return std::string(4 - text.size(), ' ') + text;
}

}  // namespace

// The two lists must hold as many entries; only the counts are compared. On a
// difference the record goes to the listing, and the same text to the standard
// error output so the user sees why the run ended, and the run ends without its
// results.
void CheckAnchorCounts(RunState& state, std::int32_t toEntryCount, std::int32_t fromEntryCount) {
    if (toEntryCount == fromEntryCount) {
        return;
    }
    FormattedWrite(state.spec.listingUnit, ANCHOR_COUNT_MISMATCH, {Int(toEntryCount), Int(fromEntryCount)});
    WriteErrorLine(" NUMBER OF ANCHOR ITEMS NOT EQUAL:  \"TO\"= " + IntegerField4(toEntryCount) + " \"FROM\"= " +
                   IntegerField4(fromEntryCount));
    StopRun(EARLY_STOP_EXIT_STATUS);
}

// Nominal model: asks whether the pairing is typed. With the answer N every FROM
// anchor j is paired with TO item j, as long as the TO test has an item j; with
// any other answer, and for a FROM anchor beyond the TO item count, the partner
// is asked and must be a TO anchor with the same category count. Writes the list
// of pairs to the listing and returns the sum of the listed FROM anchors'
// category counts. The fourth wrong partner of the dialogue ends the run.
float PairAnchorItems(RunState& state) {
    RunSpecification& spec = state.spec;
    const ItemParameterTable& fromItems = state.fromItems;
    const ItemParameterTable& toItems = state.toItems;
    AnchorList& fromAnchors = state.fromAnchors;
    const AnchorList& toAnchors = state.toAnchors;
    const std::int32_t fromItemCount = std::clamp(spec.fromItemCount, 0, MAX_ITEMS);
    const std::int32_t toItemCount = std::clamp(spec.toItemCount, 0, MAX_ITEMS);

    FormattedWrite(SCREEN_UNIT, PAIRING_QUESTION, {});
    char answer = ' ';
    FormattedRead(KEYBOARD_UNIT, ANSWER_LETTER, {Text(&answer, 1)});

    for (std::int32_t j = 0; j < fromItemCount; ++j) {
        fromAnchors.pairedToItem[j] = 0;
    }
    std::int32_t wrongAnswers = 0;

    for (std::int32_t j = 1; j <= fromItemCount; ++j) {
        if (fromAnchors.isAnchor[j - 1] == 0) {
            continue;
        }
        // Only the upper-case N pairs by number, and only with a TO item that exists.
        if (answer == 'N' && j <= toItemCount) {
            fromAnchors.pairedToItem[j - 1] = j;
            continue;
        }
        while (true) {
            FormattedWrite(SCREEN_UNIT, PARTNER_QUESTION, {Int(j)});
            std::int32_t t = 0;
            FormattedRead(KEYBOARD_UNIT, PARTNER_ANSWER, {Int(t)});
            if (t >= 1 && t <= toItemCount && toAnchors.isAnchor[t - 1] != 0) {
                if (fromItems.categoryCount[j - 1] == toItems.categoryCount[t - 1]) {
                    fromAnchors.pairedToItem[j - 1] = t;
                    break;
                }
                FormattedWrite(SCREEN_UNIT, CATEGORY_MISMATCH,
                               {Int(fromItems.categoryCount[j - 1]), Int(toItems.categoryCount[t - 1])});
            } else {
                FormattedWrite(SCREEN_UNIT, NOT_TO_ANCHOR, {Int(t)});
            }
            wrongAnswers = wrongAnswers + 1;
            if (wrongAnswers > MAX_WRONG_ANSWERS) {
                FormattedWrite(SCREEN_UNIT, SPECIFICATION_MISMATCH, {Int(j)});
                StopRun(EARLY_STOP_EXIT_STATUS);
            }
        }
    }

    FormattedWrite(spec.listingUnit, PAIRS_HEADING, {});
    float categoryTotal = 0.0f;
    for (std::int32_t j = 1; j <= fromItemCount; ++j) {
        if (fromAnchors.isAnchor[j - 1] == 0) {
            continue;
        }
        FormattedWrite(spec.listingUnit, PAIR_LINE, {Int(j), Int(fromAnchors.pairedToItem[j - 1])});
        categoryTotal = categoryTotal + static_cast<float>(fromItems.categoryCount[j - 1]);
    }
    return categoryTotal;
}
