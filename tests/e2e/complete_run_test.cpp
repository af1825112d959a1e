// Complete runs of each model through the real program, compared record by record
// with listings written from the record layouts. In every case the FROM anchors are
// an exact transformation of the TO anchors with A = 2 and K = 1 in binary-exact
// numbers, so the starting values are already the solution: the criterion is 0,
// the run reports one iteration, and the transformed items follow by hand from
// a* = a/2, b* = 2b + 1 (nominal: a*k = ak/2, c*k = ck - a*k).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::MaskEndTime;
using testsupport::ProcessResult;
using testsupport::Records;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;
using testsupport::SplitRecords;

namespace {

// A text field of 64 characters, as the listing writes names and formats.
std::string Field64(const std::string& text) { return text + std::string(64 - text.size(), ' '); }

// An anchor list line as echoed: two blanks and 72 columns.
std::string AnchorEcho(const std::string& line) { return "  " + line + std::string(72 - line.size(), ' '); }

// Serves both the data files and the answers typed to the program. The newline after the last
// element matters as much as those between: without it the final answer or data record would end
// at end of input instead of at a line end. An empty vector gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Every listing ends with these seven records, so each test appends them to its own expected
// records. The blank first and last entries are real records and count in the comparison. The END
// TIME entry holds the masked text, so it can match only after the listing has been through
// MaskEndTime.
const std::vector<std::string> CLOSING = {
    "", "   ORVELANT", " BRESKAMOR", "      VALDIRAN", "     PROGRAM DATED 14 JULY 1995",
    "       END TIME= HH:MM:SS", ""};

// Compares record by record instead of as one string, so a failure names the records that differ.
// The expected entries carry no line ends; the CR LF at the very end of the text is checked
// separately. ASSERT_EQ returns from this helper only, so the calling test still goes on to its
// later checks.
void ExpectRecords(const std::string& actual, const std::vector<std::string>& expected) {
    std::vector<std::string> records = SplitRecords(actual);
    // The size test keeps substr from being given a wrapped-around start when the text has fewer
    // than two characters. Such a text is then compared whole, so an empty file fails here and the
    // record loop is not reached.
    ASSERT_EQ(actual.substr(actual.size() >= 2 ? actual.size() - 2 : 0), "\r\n") << "last record has no CR LF";
    // Runs to the longer of the two lists, so extra records and absent ones are both reported.
    // With 3 records read and 4 expected, the fourth pass compares "[<missing>]" with the
    // bracketed fourth expectation.
    for (std::size_t i = 0; i < std::max(records.size(), expected.size()); ++i) {
        std::string got = i < records.size() ? records[i] : "<missing>";
        std::string want = i < expected.size() ? expected[i] : "<none>";
        // The brackets make trailing blanks visible in a failure message, which matters because
        // names and formats are padded to fixed widths. EXPECT_EQ lets the loop carry on after a
        // mismatch, and the record number is counted from 1.
        EXPECT_EQ("[" + got + "]", "[" + want + "]") << "record " << i + 1;
    }
}

}  // namespace

// The fullest of the three runs: it is the only one that transforms abilities, expects summary
// statistics and checks the screen dialogue. The input files must exist before the program starts,
// since it opens them by the names given in the answers; the outputs are read back from the same
// scratch directory afterwards.
TEST(CompleteRun, TwoParameterWithAbilities) {
    ScratchDirectory dir;
    // TO items 2 and 3 are the anchors; FROM items 1 and 2 are them with A = 2, K = 1.
    dir.Write("to.dat", Lines({"    1.0000   -1.0000", "    1.5000    0.0000", "    0.5000    1.0000",
                               "    2.0000    0.5000"}));
    // Item 1 becomes a* = 3/2 = 1.5, b* = 2(-0.5) + 1 = 0, which is TO item 2; item 2 becomes 0.5
    // and 1, which is TO item 3. Item 3 is not an anchor but is still transformed, to 0.5 and 2,
    // and counts in the summary statistics.
    dir.Write("from.dat", Lines({"    3.0000   -0.5000", "    1.0000    0.0000", "    1.0000    0.5000"}));
    // Abilities move with the same coefficients as the locations, theta* = 2 theta + 1, so 0, 1
    // and -0.5 become 1, 3 and 0. Changing a value here means changing thetas_out.dat and the
    // ability summary in the listing too.
    dir.Write("thetas.dat", Lines({"     0.000", "     1.000", "    -0.500"}));
    // One line per prompt, in the order of the screen records expected at the end of this test. An
    // answer added or dropped shifts all later ones onto the wrong question. The counts 3, 4 and 3
    // must agree with the records written to the files above, and the Y before the anchor lists
    // accepts the specifications.
    const std::string answers =
        Lines({"COMPLETE 2PL RUN", "5", "D", "2", "from.dat", "(2F10.4)", "3", "L", "to.dat", "(2F10.4)", "4", "L",
               "out.dat", "Y", "thetas.dat", "(F10.3)", "3", "thetas_out.dat", "Y", "1,2:", "2,3:"});

    ProcessResult result = RunProgramBinary(dir.path(), answers);
    // EXPECT rather than ASSERT, so after a bad exit status or error output the listing comparison
    // still runs and shows how far the program got.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");

    std::vector<std::string> listing = {
        Field64("COMPLETE 2PL RUN"),
        " NUMBER OF ABILITY SCALE POINTS=    5",
        " DICHOTOMOUS RESPONSE MODEL",
        " ICC MODEL HAS    2 PARAMETERS",
        "",
        " FROM METRIC ITEM PARAMETER FILE NAME IS ",
        Field64("from.dat"),
        " FILE FORMAT IS " + Field64("(2F10.4)"),
        " NUMBER OF ITEMS IN \"FROM\" TEST IS    3",
        " FROM TEST IS IN LOGISTIC OGIVE METRIC",
        "",
        " TO METRIC ITEM PARAMETER FILE NAME IS ",
        Field64("to.dat"),
        " FILE FORMAT IS " + Field64("(2F10.4)"),
        " NUMBER OF ITEMS IN \"TO\" TEST IS    4",
        " TO TEST IS IN LOGISTIC OGIVE METRIC",
        "",
        " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
        Field64("out.dat"),
        "",
        " TRANSFORMED PARAMETERS WILL BE IN",
        "   LOGISTIC OGIVE METRIC",
        "",
        " NAME OF \"FROM\" THETA FILE IS ",
        Field64("thetas.dat"),
        " FILE FORMAT IS " + Field64("(F10.3)"),
        " NUMBER OF EXAMINEES IN \"FROM\" THETA FILE IS    3",
        "",
        " NAME OF FILE FOR TRANSFORMED THETAS IS ",
        Field64("thetas_out.dat"),
        "",
        "  ANCHOR ITEM IDs FOR \"FROM\" INSTRUMENT ARE ",
        AnchorEcho("1,2:"),
        "  ANCHOR ITEM IDs FOR \"TO\" INSTRUMENT ARE ",
        AnchorEcho("2,3:"),
        " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    1.0000",
        " FUNCTION AT INITIAL VALUES =     0.000000",
        "",
        "",
        " NUMBER OF ITERATIONS PERFORMED =   1",
        " METRIC TRANSFORMATION COEFFICIENTS ARE ",
        " A=     2.0000  K=      1.0000",
        " FUNCTION VALUE =     0.000000",
        "",
        "",
        "  SUMMARY STATISTICS FOR TRANSFORMED ITEMS ",
        // b* = 0, 1, 2: mean 1, variance (3*5 - 9)/6 = 1.
        "     MEAN B=    1.000 VARIANCE B=    1.000  STD DEV B=    1.000",
        // a* = 1.5, 0.5, 0.5: mean 2.5/3, variance (3*2.75 - 6.25)/6 = 1/3.
        "     MEAN A=    0.833 VARIANCE A=    0.333  STD DEV A=    0.577",
        "",
        "",
        // theta* = 1, 3, 0: mean 4/3, variance (3*10 - 16)/6 = 7/3.
        " SUMMARY STATISTICS OF TRANSFORMED ABILITIES ",
        "              MEAN =     1.333333",
        "           VARIANCE=     2.333333",
        " STANDARD DEVIATION=     1.527525",
    };
    listing.insert(listing.end(), CLOSING.begin(), CLOSING.end());
    // No answer names this file; the program chooses the name itself. The end time changes from
    // run to run, so it is masked before the comparison.
    ExpectRecords(MaskEndTime(dir.Read("KOV.LIS")), listing);

    // Compared as one exact string, so column widths and line ends count. A blank record comes
    // before each item, and the values have three decimals where the input had four.
    EXPECT_EQ(dir.Read("out.dat"),
              Records({"", "     1.500     0.000", "", "     0.500     1.000", "", "     0.500     2.000"}));
    EXPECT_EQ(dir.Read("thetas_out.dat"), Records({"     1.000", "     3.000", "     0.000"}));

    // The prompts are checked only in this run. The empty records are part of the dialogue, and
    // the trailing blanks of each prompt are significant because the comparison is exact.
    ExpectRecords(result.screen, {
        " TYPE A TITLE FOR THE COMPUTER RUN  ",
        " ENTER NUMBER OF ABILITY SCALE POINTS N= ",
        " RESPONSE MODE DICHOTOMOUS, GRADED OR NOMINAL? D/G/N",
        " ENTER NUMBER OF PARAMETERS IN ICC MODEL 1,2,3:   ",
        "",
        " ENTER NAME OF \"FROM METRIC\" ITEM PARAMETER FILE ",
        "",
        "  ENTER FORMAT OF \"FROM METRIC FILE\" ",
        "",
        " ENTER NUMBER OF ITEMS IN \"FROM\" TEST  ",
        " IS FROM METRIC LOGISTIC OR NORMAL? L/N  ",
        "",
        " ENTER NAME OF \"TO METRIC\" ITEM PARAMETER FILE ",
        "",
        " ENTER FORMAT OF \"TO METRIC FILE\" ",
        "",
        " ENTER NUMBER OF ITEMS IN \"TO\" TEST ",
        " IS TO METRIC LOGISTIC OR NORMAL? L/N  ",
        " ENTER NAME OF FILE TO STORE TRANSFORMED ITEM PARAMETERS",
        "",
        " TRANSFORM THETAS? Y/N  ",
        " ENTER NAME OF \"FROM\" THETA FILE  ",
        "",
        " ENTER FORMAT OF \"FROM\" THETA FILE ",
        "",
        " ENTER NUMBER OF EXAMINEES   ",
        " ENTER NAME OF FILE FOR TRANSFORMED THETAS ",
        "",
        " ARE THESE SPECIFICATIONS OK? Y/N  ",
        " SPECIFY ANCHOR ITEM IDs FOR THE \"FROM\" INSTRUMENT ",
        " ENTER LIST OF ANCHOR ITEMS SEPARATE WITH COMMAS TERMINATE WITH COLON ",
        "",
        " SPECIFY ANCHOR ITEM IDs FOR THE \"TO\" METRIC ",
        " ENTER LIST OF ANCHOR ITEMS SEPARATE WITH COMMAS TERMINATE WITH COLON ",
        "",
        " COMPUTING TRANSFORMATION COEFFICIENTS",
        " ITERATION =    1",
    });
}

// Three categories mean two boundaries, so each record holds a slope and two locations, hence the
// format (3F10.4). No abilities are transformed here, and the listing goes from the function value
// straight to the closing records.
TEST(CompleteRun, GradedWithHighWeightOnCategoryOne) {
    ScratchDirectory dir;
    // Item 2 of each test carries the high weight on category 1, so its file lists
    // the boundaries from the high-weight end.
    dir.Write("to.dat", Lines({"    1.0000   -1.0000    1.0000", "    0.5000    0.5000   -0.5000"}));
    // Item 1 gives a* = 2/2 = 1 and locations 2(-1) + 1 = -1 and 2(0) + 1 = 1. Item 2 gives 0.5,
    // then 2(-0.25) + 1 = 0.5 and 2(-0.75) + 1 = -0.5. Both equal the TO items exactly, in file
    // order.
    dir.Write("from.dat", Lines({"    2.0000   -1.0000    0.0000", "    1.0000   -0.2500   -0.7500"}));
    // Each anchor list is followed by one line per item with its number of categories and the
    // category with the high weight: "3 3" for item 1 and "3 1" for item 2. The N declines the
    // ability transformation, so no theta file answers follow it.
    const std::string answers = Lines({"GRADED", "5", "G", "from.dat", "(3F10.4)", "2", "L", "to.dat", "(3F10.4)", "2",
                                       "L", "out.dat", "N", "Y", "1,2:", "3 3", "3 1", "1,2:", "3 3", "3 1"});

    ProcessResult result = RunProgramBinary(dir.path(), answers);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");

    std::vector<std::string> listing = {
        Field64("GRADED"),
        " NUMBER OF ABILITY SCALE POINTS=    5",
        " GRADED RESPONSE MODEL",
        " FROM METRIC ITEM PARAMETER FILE NAME IS ",
        Field64("from.dat"),
        " FILE FORMAT IS " + Field64("(3F10.4)"),
        " NUMBER OF ITEMS IN \"FROM\" TEST IS    2",
        " FROM TEST IS IN LOGISTIC OGIVE METRIC",
        "",
        " TO METRIC ITEM PARAMETER FILE NAME IS ",
        Field64("to.dat"),
        " FILE FORMAT IS " + Field64("(3F10.4)"),
        " NUMBER OF ITEMS IN \"TO\" TEST IS    2",
        " TO TEST IS IN LOGISTIC OGIVE METRIC",
        "",
        " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
        Field64("out.dat"),
        "",
        " TRANSFORMED PARAMETERS WILL BE IN",
        "   LOGISTIC OGIVE METRIC",
        "",
        "  ANCHOR ITEM IDs FOR \"FROM\" INSTRUMENT ARE ",
        AnchorEcho("1,2:"),
        " ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT",
        "    1          3             3",
        "    2          3             1",
        "  ANCHOR ITEM IDs FOR \"TO\" INSTRUMENT ARE ",
        AnchorEcho("1,2:"),
        " ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT",
        "    1          3             3",
        "    2          3             1",
        // Slopes 1.5 against 0.75; locations -0.5 against 0.
        " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    1.0000",
        " FUNCTION AT INITIAL VALUES =     0.000000",
        "",
        "",
        " NUMBER OF ITERATIONS PERFORMED =   1",
        " METRIC TRANSFORMATION COEFFICIENTS ARE ",
        " A=     2.0000  K=      1.0000",
        " FUNCTION VALUE =     0.000000",
    };
    listing.insert(listing.end(), CLOSING.begin(), CLOSING.end());
    ExpectRecords(MaskEndTime(dir.Read("KOV.LIS")), listing);

    // Item 2 goes back to the file's order: its boundaries 0.5, -0.5 as the TO file has them.
    EXPECT_EQ(dir.Read("out.dat"),
              Records({"", "     1.000    -1.000     1.000", "", "     0.500     0.500    -0.500"}));
}

// Here an item spans several records, one per category, so the category counts in the answers
// decide where one item ends and the next begins.
TEST(CompleteRun, NominalTolvarForm) {
    ScratchDirectory dir;
    // TO item 1: slopes -1, 0.5, 0.5 and intercepts 0.5, 0, -0.5, one category a record.
    dir.Write("to.dat", Lines({"   -1.0000    0.5000", "    0.5000    0.0000", "    0.5000   -0.5000"}));
    // FROM item 1 is TO item 1 with A = 2, K = 1 (slopes doubled, intercepts c + a);
    // FROM item 2, two categories, is not an anchor.
    dir.Write("from.dat", Lines({"   -2.0000   -0.5000", "    1.0000    0.5000", "    1.0000    0.0000",
                                 "    1.0000    0.0000", "   -1.0000    1.0000"}));
    // The counts "3" and "2" after the FROM list cover both FROM items, not just the anchor, and
    // add up to the five records of from.dat. The TO side has one item and so one count. Unlike
    // the other models, this script gives no L or N answer for the metric, though the listing
    // still reports logistic.
    const std::string answers = Lines({"NOMINAL", "5", "N", "from.dat", "G", "(2F10.4)", "2", "to.dat", "G",
                                       "(2F10.4)", "1", "out.dat", "N", "Y", "1:", "3", "2", "1:", "3", "N"});

    ProcessResult result = RunProgramBinary(dir.path(), answers);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");

    // The two TOLVAR records differ on purpose in this expectation: the FROM one starts in column
    // one, the TO one after a blank. The comparison is exact, so they must not be made alike.
    std::vector<std::string> listing = {
        Field64("NOMINAL"),
        " NUMBER OF ABILITY SCALE POINTS=    5",
        " NOMINAL RESPONSE MODEL",
        " FROM METRIC ITEM PARAMETER FILE NAME IS ",
        Field64("from.dat"),
        "FROM FILE IS IN TOLVAR FORM",
        " FILE FORMAT IS " + Field64("(2F10.4)"),
        " NUMBER OF ITEMS IN \"FROM\" TEST IS    2",
        " FROM TEST IS IN LOGISTIC OGIVE METRIC",
        "",
        " TO METRIC ITEM PARAMETER FILE NAME IS ",
        Field64("to.dat"),
        " TO FILE IS IN TOLVAR FORM",
        " FILE FORMAT IS " + Field64("(2F10.4)"),
        " NUMBER OF ITEMS IN \"TO\" TEST IS    1",
        " TO TEST IS IN LOGISTIC OGIVE METRIC",
        "",
        " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
        Field64("out.dat"),
        "",
        " TRANSFORMED PARAMETERS WILL BE IN",
        "   LOGISTIC OGIVE METRIC",
        "",
        "  ANCHOR ITEM IDs FOR \"FROM\" INSTRUMENT ARE ",
        AnchorEcho("1:"),
        "   ITEM     N CATEGORIES",
        "      1         3",
        "      2         2",
        "  ANCHOR ITEM IDs FOR \"TO\" INSTRUMENT ARE ",
        AnchorEcho("1:"),
        "   ITEM     N CATEGORIES",
        "      1         3",
        "        LIST OF ITEM ID PAIRS",
        "        \"FROM\"      \"TO\"",
        "           1        1",
        // Every slope ratio is 2 and every scaled intercept difference 1.
        " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    1.0000",
        " FUNCTION AT INITIAL VALUES =     0.000000",
        "",
        "",
        " NUMBER OF ITERATIONS PERFORMED =   1",
        " METRIC TRANSFORMATION COEFFICIENTS ARE ",
        " A=     2.0000  K=      1.0000",
        " FUNCTION VALUE =     0.000000",
    };
    listing.insert(listing.end(), CLOSING.begin(), CLOSING.end());
    ExpectRecords(MaskEndTime(dir.Read("KOV.LIS")), listing);

    // No blank records separate the items here, and values have six decimals. The last two records
    // are the item that is not an anchor: slopes 1 and -1 halve to 0.5 and -0.5, and the
    // intercepts become 0 - 0.5 = -0.5 and 1 + 0.5 = 1.5.
    EXPECT_EQ(dir.Read("out.dat"), Records({"   -1.000000    0.500000", "    0.500000    0.000000",
                                            "    0.500000   -0.500000", "    0.500000   -0.500000",
                                            "   -0.500000    1.500000"}));
}
