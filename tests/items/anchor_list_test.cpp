// Anchor lists typed on the console: what each list enters and marks, the echo
// of every typed line in the listing, and the refused lists asked for again.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "items/items.h"
#include "recordio/record_format.h"
#include "support/process_run.h"
#include "support/scripted_console.h"

namespace {

using testsupport::Padded;
using testsupport::Records;
using testsupport::RunScripted;
using testsupport::ScriptedRun;
using Lines = std::vector<std::string>;

const std::string REQUEST = " ENTER LIST OF ANCHOR ITEMS SEPARATE WITH COMMAS TERMINATE WITH COLON ";
const std::string INCOMPLETE = " INCOMPLETE RANGE";
const std::string TOO_MANY = " MORE THAN 100 ANCHOR ITEMS";
const std::string NONE = " NO ANCHOR ITEMS IN THE LIST";

// A typed line as the listing echoes it: two blanks and its first 72 columns.
std::string Echo(const std::string& typed) { return "  " + Padded(typed.substr(0, 72), 72); }

struct AnchorRun {
    ScriptedRun run;
    std::int32_t entryCount = -1;
    std::unique_ptr<RunState> state = std::make_unique<RunState>();
};

// Enters one list for whichTest with every item of both tests marked beforehand.
AnchorRun RunAnchorList(const Lines& typed, std::int32_t whichTest, std::int32_t toItemCount,
                        std::int32_t fromItemCount) {
    AnchorRun result;
    RunState& state = *result.state;
    state.spec.listingUnit = LISTING_UNIT;
    state.spec.toItemCount = toItemCount;
    state.spec.fromItemCount = fromItemCount;
    for (std::int32_t j = 0; j < MAX_ITEMS; ++j) {
        state.toAnchors.isAnchor[j] = 1;
        state.fromAnchors.isAnchor[j] = 1;
    }
    std::string keyboard;
    for (const std::string& line : typed) {
        keyboard += line + "\n";
    }
    std::int32_t& entryCount = result.entryCount;
    result.run = RunScripted(keyboard, [&state, &entryCount, whichTest] {
        EnterAnchorList(state, entryCount, whichTest);
    });
    return result;
}

std::vector<std::int32_t> MarkedItems(const AnchorList& anchors, std::int32_t itemCount) {
    std::vector<std::int32_t> marked;
    for (std::int32_t j = 1; j <= itemCount; ++j) {
        if (anchors.isAnchor[j - 1] == 1) {
            marked.push_back(j);
        } else {
            EXPECT_EQ(anchors.isAnchor[j - 1], 0) << "item " << j;
        }
    }
    return marked;
}

struct AnchorCase {
    const char* name;
    std::int32_t itemCount;
    Lines typed;
    std::int32_t entryCount;
    std::vector<std::int32_t> marked;   // the marked items, ascending
    Lines refusals;   // the refusal records, one per refused list, in order
    Lines listing;    // every listing record
};

TEST(AnchorList, ListsEnterMarkEchoAndRefuse) {
    const std::string colon73 = Padded("1,2", 72) + ":";
    const std::string huge = "1-99999999999999999999:";
    std::vector<std::int32_t> all(100);
    std::iota(all.begin(), all.end(), 1);
    const std::vector<AnchorCase> cases = {
        {"plain list", 40, {"1,2,3:"}, 3, {1, 2, 3}, {}, {Echo("1,2,3:")}},
        {"range and number", 40, {"4-7,10:"}, 5, {4, 5, 6, 7, 10}, {}, {Echo("4-7,10:")}},
        {"range of one", 40, {"5-5:"}, 1, {5}, {}, {Echo("5-5:")}},
        {"descending range enters nothing", 40, {"7-3,9:"}, 1, {9}, {}, {Echo("7-3,9:")}},
        {"blanks everywhere", 40, {" 12 , 3 :"}, 2, {3, 12}, {}, {Echo(" 12 , 3 :")}},
        {"skipped characters inside a number", 40, {"1a2,+3.:"}, 2, {3, 12}, {}, {Echo("1a2,+3.:")}},
        {"digits across a blank", 40, {"1 2:"}, 1, {12}, {}, {Echo("1 2:")}},
        {"twice counted, once marked", 40, {"3,3:"}, 2, {3}, {}, {Echo("3,3:")}},
        {"text after the colon", 40, {"1,2:5,6"}, 2, {1, 2}, {}, {Echo("1,2:5,6")}},
        {"empty fields enter nothing", 40, {",1,,2,:"}, 2, {1, 2}, {}, {Echo(",1,,2,:")}},
        {"two hyphens: the last number ends the range", 40, {"2--4:"}, 3, {2, 3, 4}, {}, {Echo("2--4:")}},
        {"list over two lines", 40, {"1,2,", "3:"}, 3, {1, 2, 3}, {}, {Echo("1,2,"), Echo("3:")}},
        {"number continues on the next line", 40, {"1,2,3", "4:"}, 3, {1, 2, 34}, {}, {Echo("1,2,3"), Echo("4:")}},
        {"colon in column 73 is not read", 40, {colon73, "3:"}, 2, {1, 23}, {}, {Echo(colon73), Echo("3:")}},
        {"the whole test", 100, {"1-100:"}, 100, all, {}, {Echo("1-100:")}},
        {"hyphen without a first number", 40, {"-5:", "5:"}, 1, {5}, {INCOMPLETE},
         {Echo("-5:"), INCOMPLETE, Echo("5:")}},
        {"hyphen without a second number", 40, {"3,5-,8:", "5:"}, 1, {5}, {INCOMPLETE},
         {Echo("3,5-,8:"), INCOMPLETE, Echo("5:")}},
        {"incomplete range reported before too many", 100, {"1-200,-:", "1:"}, 1, {1}, {INCOMPLETE},
         {Echo("1-200,-:"), INCOMPLETE, Echo("1:")}},
        {"101 entries", 100, {"1-100,1:", "1:"}, 1, {1}, {TOO_MANY}, {Echo("1-100,1:"), TOO_MANY, Echo("1:")}},
        {"huge range", 100, {huge, "1:"}, 1, {1}, {TOO_MANY}, {Echo(huge), TOO_MANY, Echo("1:")}},
        {"no entry", 40, {":", "7-3:", "2:"}, 1, {2}, {NONE, NONE}, {Echo(":"), NONE, Echo("7-3:"), NONE, Echo("2:")}},
        {"item 0", 40, {"0:", "1:"}, 1, {1}, {" ITEM ID      0 IS NOT BETWEEN 1 AND  40"},
         {Echo("0:"), " ITEM ID      0 IS NOT BETWEEN 1 AND  40", Echo("1:")}},
        {"first outside entry in typed order", 40, {"3,50,41:", "4:"}, 1, {4},
         {" ITEM ID     50 IS NOT BETWEEN 1 AND  40"},
         {Echo("3,50,41:"), " ITEM ID     50 IS NOT BETWEEN 1 AND  40", Echo("4:")}},
        {"beyond 32 bits, would wrap to 1", 40, {"4294967297:", "1:"}, 1, {1},
         {" ITEM ID ****** IS NOT BETWEEN 1 AND  40"},
         {Echo("4294967297:"), " ITEM ID ****** IS NOT BETWEEN 1 AND  40", Echo("1:")}},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnchorRun a = RunAnchorList(c.typed, TO_TEST, c.itemCount, 40);
        ASSERT_FALSE(a.run.runEnded) << a.run.errors;
        EXPECT_EQ(a.entryCount, c.entryCount);
        EXPECT_EQ(MarkedItems(a.state->toAnchors, c.itemCount), c.marked);
        Lines screen;
        for (const std::string& refusal : c.refusals) {
            screen.insert(screen.end(), {REQUEST, "", refusal});
        }
        screen.insert(screen.end(), {REQUEST, ""});
        EXPECT_EQ(a.run.screen, Records(screen));
        EXPECT_EQ(a.run.listing, Records(c.listing));
    }
}

TEST(AnchorList, TestSelectorPicksItemCountAndFlags) {
    // whichTest 1 is the TO test with its 5 items: 10 is outside it.
    AnchorRun to = RunAnchorList({"10:", "2:"}, TO_TEST, 5, 40);
    EXPECT_EQ(to.run.listing, Records({Echo("10:"), " ITEM ID     10 IS NOT BETWEEN 1 AND   5", Echo("2:")}));
    EXPECT_EQ(MarkedItems(to.state->toAnchors, 5), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(to.state->fromAnchors.isAnchor[0], 1);

    // Any other value is the FROM test with its 40 items.
    AnchorRun from = RunAnchorList({"10:"}, FROM_TEST, 5, 40);
    EXPECT_EQ(from.run.listing, Records({Echo("10:")}));
    EXPECT_EQ(MarkedItems(from.state->fromAnchors, 40), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(from.state->toAnchors.isAnchor[0], 1);
}

TEST(AnchorList, EndOfKeyboardInputInsideAListEndsTheRun) {
    AnchorRun a = RunAnchorList({"1,2,"}, TO_TEST, 40, 40);
    EXPECT_TRUE(a.run.runEnded);
    EXPECT_NE(a.run.exitStatus, 0);
    EXPECT_EQ(a.run.listing, Records({Echo("1,2,")}));
}

}  // namespace
