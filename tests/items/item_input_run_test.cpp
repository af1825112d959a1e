// Whole runs of the real program through the item input: the order of the
// anchor lists, category tables and files, the anchor count check, the nominal
// pairing dialogue and the coefficients of tests built as exact transformations
// of each other (A = 2, K = 1: a = 2 a*, b = (b* - 1) / 2 for the FROM items).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/process_run.h"

namespace {

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;
using testsupport::SplitRecords;

// One record of values, each right-justified in ten columns.
std::string Columns(const std::vector<std::string>& values) {
    std::string record;
    for (const auto& value : values) {
        record += std::string(10 - value.size(), ' ') + value;
    }
    return record + "\n";
}

// The dialogue's answers up to the confirmation.
struct Dialogue {
    char model = 'D';
    std::string parameterCount = "2";
    std::string fromFormat;
    std::string fromItems;
    char fromForm = 'M';
    char fromMetric = 'L';
    std::string toFormat;
    std::string toItems;
    char toForm = 'G';
    char toMetric = 'L';
};

std::string Answers(const Dialogue& d, const std::vector<std::string>& itemInput) {
    std::vector<std::string> lines{"ITEM INPUT", "15", std::string(1, d.model)};
    if (d.model == 'D') lines.push_back(d.parameterCount);
    lines.push_back("from.dat");
    if (d.model == 'N') lines.push_back(std::string(1, d.fromForm));
    lines.push_back(d.fromFormat);
    lines.push_back(d.fromItems);
    if (d.model != 'N') lines.push_back(std::string(1, d.fromMetric));
    lines.push_back("to.dat");
    if (d.model == 'N') lines.push_back(std::string(1, d.toForm));
    lines.push_back(d.toFormat);
    lines.push_back(d.toItems);
    if (d.model != 'N') lines.push_back(std::string(1, d.toMetric));
    lines.insert(lines.end(), {"out.dat", "N", "Y"});
    lines.insert(lines.end(), itemInput.begin(), itemInput.end());
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// The typed anchor line as the listing echoes it: two blanks and 72 columns.
std::string Echo(const std::string& line) { return "  " + line + std::string(72 - line.size(), ' '); }

const std::string FROM_HEADING = "  ANCHOR ITEM IDs FOR \"FROM\" INSTRUMENT ARE ";
const std::string TO_HEADING = "  ANCHOR ITEM IDs FOR \"TO\" INSTRUMENT ARE ";

// The records of text from the empty record before the FROM anchor heading to
// the end.
std::vector<std::string> ItemInputRecords(const std::string& text) {
    std::vector<std::string> records = SplitRecords(text);
    auto heading = std::find(records.begin(), records.end(), FROM_HEADING);
    if (heading == records.begin() || heading == records.end()) return {};
    return std::vector<std::string>(heading - 1, records.end());
}

// The first records of actual, at most as many as expected, shown in brackets.
void ExpectRecordsBegin(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    ASSERT_GE(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "record " << i << ": [" << actual[i] << "] expected [" << expected[i]
                                          << "]";
    }
}

// The record beginning with prefix, or "" when there is none.
std::string RecordStartingWith(const std::string& text, const std::string& prefix) {
    for (const auto& record : SplitRecords(text)) {
        if (record.rfind(prefix, 0) == 0) return record;
    }
    return "";
}

const std::string START_AT_2_1 = " INITIAL VALUE FOR A=    2.0000  INITIAL VALUE FOR K=    1.0000";
const std::string RESULT_2_1 = " A=     2.0000  K=      1.0000";

TEST(ItemInputRun, UnequalAnchorListsStopBeforeTheToFileIsOpened) {
    ScratchDirectory dir;
    dir.Write("from.dat", Columns({"1.0", "0.0"}) + Columns({"1.0", "0.5"}) + Columns({"1.0", "1.0"}));
    Dialogue d;
    d.fromFormat = "(2F10.4)";
    d.fromItems = "3";
    d.toFormat = "(2F10.4)";
    d.toItems = "5";
    const ProcessResult result = RunProgramBinary(dir.path(), Answers(d, {"1,2,3:", "4,5:"}));

    const std::string mismatch = " NUMBER OF ANCHOR ITEMS NOT EQUAL:  \"TO\"=    2 \"FROM\"=    3";
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(SplitRecords(result.errors).at(0).substr(0, mismatch.size()), mismatch) << result.errors;
    EXPECT_EQ(ItemInputRecords(dir.Read("KOV.LIS")),
              (std::vector<std::string>{"", FROM_HEADING, Echo("1,2,3:"), TO_HEADING, Echo("4,5:"), mismatch}));
    EXPECT_EQ(result.screen.find("NOT EQUAL"), std::string::npos);
    EXPECT_FALSE(dir.Exists("to.dat"));
}

TEST(ItemInputRun, DichotomousNormalOgiveTestsGiveTheirTransformation) {
    // TO anchors (a, b): (1, 0), (0.5, 1), (1.5, -1), (0.75, 2); FROM item 5 is
    // no anchor. Both tests are normal ogive: slopes times 1.702 on both sides
    // keep their ratio 2 exactly.
    ScratchDirectory dir;
    dir.Write("from.dat", Columns({"2.0", "-0.5", "1.0", "0.0"}) + Columns({"3.0", "-1.0", "1.5", "0.5"}) +
                              Columns({"9.0", "3.0"}));
    dir.Write("to.dat", Columns({"1.0", "0.0"}) + Columns({"0.5", "1.0"}) + Columns({"1.5", "-1.0"}) +
                            Columns({"0.75", "2.0"}));
    Dialogue d;
    d.fromFormat = "(4F10.4)";
    d.fromItems = "5";
    d.fromMetric = 'N';
    d.toFormat = "(2F10.4)";
    d.toItems = "4";
    d.toMetric = 'N';
    const ProcessResult result = RunProgramBinary(dir.path(), Answers(d, {"1-4:", "1,2,3,4:"}));

    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    const std::string listing = dir.Read("KOV.LIS");
    ExpectRecordsBegin(ItemInputRecords(listing),
                       {"", FROM_HEADING, Echo("1-4:"), TO_HEADING, Echo("1,2,3,4:"), START_AT_2_1});
    EXPECT_EQ(RecordStartingWith(listing, " A= "), RESULT_2_1);
}

TEST(ItemInputRun, GradedTestsGiveTheirTransformation) {
    // TO items (high weight m): a 1.0, b -1.0 0.0 1.5; a 0.5, b -0.5 1.0; a 1.5,
    // b 0.5. FROM item 1 has high weight 1, so its file holds the boundaries from
    // the high-weight end.
    ScratchDirectory dir;
    dir.Write("from.dat", Columns({"2.0", "0.25", "-0.5", "-1.0"}) + Columns({"1.0", "-0.75", "0.0"}) +
                              Columns({"3.0", "-0.25"}));
    dir.Write("to.dat", Columns({"1.0", "-1.0", "0.0", "1.5"}) + Columns({"0.5", "-0.5", "1.0"}) +
                            Columns({"1.5", "0.5"}));
    Dialogue d;
    d.model = 'G';
    d.fromFormat = "(4F10.4)";
    d.fromItems = "3";
    d.toFormat = "(4F10.4)";
    d.toItems = "3";
    const ProcessResult result =
        RunProgramBinary(dir.path(), Answers(d, {"1,2,3:", "4 1", "3 3", "2 1", "1,2,3:", "4 4", "3 3", "2 2"}));

    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    const std::string listing = dir.Read("KOV.LIS");
    const std::string table = " ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT";
    ExpectRecordsBegin(ItemInputRecords(listing),
                       {"", FROM_HEADING, Echo("1,2,3:"), table, "    1          4             1",
                        "    2          3             3", "    3          2             1", TO_HEADING,
                        Echo("1,2,3:"), table, "    1          4             4", "    2          3             3",
                        "    3          2             2", START_AT_2_1});
    EXPECT_EQ(RecordStartingWith(listing, " A= "), RESULT_2_1);
}

// Nominal fixtures. TO items 2 and 7 (2 categories) and 5 and 9 (4 categories)
// are the partners; each case names its partners as TO anchors, since the
// criterion compares a FROM anchor with the TO anchor curve of its partner. The
// FROM items 2, and 5 and 10, are their exact transformations, a = 2 a*,
// c = c* + a*, in the MULTILOG form under (3F10.4): the contrasts a(k) - a(1),
// then c(k) - c(1), then the unused values.
const std::vector<std::string> TO_SMALL{Columns({"-0.5", "0.25"}), Columns({"0.5", "-0.25"})};
const std::vector<std::string> TO_LARGE{Columns({"-0.75", "0.5"}), Columns({"-0.25", "0.0"}),
                                        Columns({"0.25", "-0.25"}), Columns({"0.75", "-0.25"})};
const std::vector<std::string> TO_FILLER{Columns({"-1.0", "0.5"}), Columns({"1.0", "-0.5"})};
const std::string FROM_SMALL = Columns({"2.0", "0.5", "9.0"});
const std::string FROM_LARGE = Columns({"1.0", "2.0", "3.0"}) + Columns({"0.0", "0.25", "0.75"}) +
                               Columns({"9.0", "9.0", "9.0"});
const std::string FROM_FILLER = Columns({"1.5", "-0.5", "9.0"});

void WriteNominalFiles(const ScratchDirectory& dir, std::int32_t fromItemCount) {
    std::string to;
    for (std::int32_t item = 1; item <= 9; ++item) {
        const auto& categories = (item == 2 || item == 7) ? TO_SMALL : (item == 5 || item == 9) ? TO_LARGE : TO_FILLER;
        for (const auto& record : categories) to += record;
    }
    dir.Write("to.dat", to);
    std::string from;
    for (std::int32_t item = 1; item <= fromItemCount; ++item) {
        from += item == 2 ? FROM_SMALL : (item == 5 || item == 10) ? FROM_LARGE : FROM_FILLER;
    }
    dir.Write("from.dat", from);
}

// Category answers: 2 categories except the large items.
std::vector<std::string> CategoryAnswers(std::int32_t itemCount, std::vector<std::int32_t> large) {
    std::vector<std::string> answers;
    for (std::int32_t item = 1; item <= itemCount; ++item) {
        answers.push_back(std::find(large.begin(), large.end(), item) != large.end() ? "4" : "2");
    }
    return answers;
}

Dialogue NominalDialogue(std::int32_t fromItemCount) {
    Dialogue d;
    d.model = 'N';
    d.fromForm = 'M';
    d.fromFormat = "(3F10.4)";
    d.fromItems = std::to_string(fromItemCount);
    d.toForm = 'G';
    d.toFormat = "(2F10.4)";
    d.toItems = "9";
    return d;
}

std::string PairLine(std::int32_t from, std::int32_t to) {
    auto i3 = [](std::int32_t v) {
        const std::string s = std::to_string(v);
        return std::string(3 - s.size(), ' ') + s;
    };
    return std::string(9, ' ') + i3(from) + std::string(6, ' ') + i3(to);
}

std::string PartnerQuestion(std::int32_t item) {
    const std::string s = std::to_string(item);
    return " \"FROM\" ITEM " + std::string(3 - s.size(), ' ') + s + " IS MATCHED WITH \"TO\" ITEM ";
}

// The screen records from the pairing question on.
std::vector<std::string> PairingScreen(const std::string& screen) {
    std::vector<std::string> records = SplitRecords(screen);
    auto question = std::find(records.begin(), records.end(), " SPECIFY ITEM PAIRING? Y/N ");
    return std::vector<std::string>(question, records.end());
}

struct PairingCase {
    const char* name;
    std::int32_t fromItemCount;
    std::string fromAnchors;
    std::vector<std::int32_t> fromLarge;
    std::string toAnchors;
    std::vector<std::string> answers;   // the pairing answer, then the partners
    std::vector<std::string> screen;    // from the pairing question on, first records
    std::vector<std::string> pairs;     // the listing's pair lines
};

TEST(ItemInputRun, NominalPairingGivesTheTransformationOfThePairedItems) {
    const std::string question = " SPECIFY ITEM PAIRING? Y/N ";
    const std::vector<PairingCase> cases{
        {"N pairs by number", 5, "2,5:", {5}, "2,5:", {"N"}, {question, " COMPUTING TRANSFORMATION COEFFICIENTS"},
         {PairLine(2, 2), PairLine(5, 5)}},
        {"Y, partners 7 and 9", 5, "2,5:", {5}, "7,9:", {"Y", "7", "9"},
         {question, PartnerQuestion(2), PartnerQuestion(5), " COMPUTING TRANSFORMATION COEFFICIENTS"},
         {PairLine(2, 7), PairLine(5, 9)}},
        {"lower-case n asks", 5, "2,5:", {5}, "7,9:", {"n", "  7", "9"},
         {question, PartnerQuestion(2), PartnerQuestion(5), " COMPUTING TRANSFORMATION COEFFICIENTS"},
         {PairLine(2, 7), PairLine(5, 9)}},
        // FROM item 10 has no TO item of its number, so its partner is asked.
        {"N beyond the TO items asks", 10, "2,10:", {5, 10}, "2,9:", {"N", "9"},
         {question, PartnerQuestion(10), " COMPUTING TRANSFORMATION COEFFICIENTS"},
         {PairLine(2, 2), PairLine(10, 9)}},
        // Up to three wrong answers over the whole dialogue are asked again.
        {"three wrong answers", 5, "2,5:", {5}, "7,9:", {"Y", "3", "9", "7", "", "9"},
         {question, PartnerQuestion(2), "ITEM   3 NOT ON \"TO\" ANCHOR ITEM LIST", PartnerQuestion(2),
          " NUMBER OF CATEGORIES DO NOT MATCH: \"FROM\"= 2  \"TO\"= 4", PartnerQuestion(2), PartnerQuestion(5),
          "ITEM   0 NOT ON \"TO\" ANCHOR ITEM LIST", PartnerQuestion(5), " COMPUTING TRANSFORMATION COEFFICIENTS"},
         {PairLine(2, 7), PairLine(5, 9)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        WriteNominalFiles(dir, c.fromItemCount);
        std::vector<std::string> input{c.fromAnchors};
        const auto fromCategories = CategoryAnswers(c.fromItemCount, c.fromLarge);
        input.insert(input.end(), fromCategories.begin(), fromCategories.end());
        input.push_back(c.toAnchors);
        const auto toCategories = CategoryAnswers(9, {5, 9});
        input.insert(input.end(), toCategories.begin(), toCategories.end());
        input.insert(input.end(), c.answers.begin(), c.answers.end());
        const ProcessResult result = RunProgramBinary(dir.path(), Answers(NominalDialogue(c.fromItemCount), input));

        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        ExpectRecordsBegin(PairingScreen(result.screen), c.screen);
        const std::vector<std::string> listing = SplitRecords(dir.Read("KOV.LIS"));
        auto heading = std::find(listing.begin(), listing.end(), "        LIST OF ITEM ID PAIRS");
        ASSERT_NE(heading, listing.end());
        std::vector<std::string> expected{"        LIST OF ITEM ID PAIRS", "        \"FROM\"      \"TO\""};
        expected.insert(expected.end(), c.pairs.begin(), c.pairs.end());
        expected.push_back(START_AT_2_1);
        ExpectRecordsBegin(std::vector<std::string>(heading, listing.end()), expected);
        EXPECT_EQ(RecordStartingWith(dir.Read("KOV.LIS"), " A= "), RESULT_2_1);
    }
}

TEST(ItemInputRun, FourthWrongPairingAnswerEndsTheRunNamingTheItem) {
    ScratchDirectory dir;
    WriteNominalFiles(dir, 5);
    std::vector<std::string> input{"2,5:", "2", "2", "2", "2", "4", "7,9:"};
    const auto toCategories = CategoryAnswers(9, {5, 9});
    input.insert(input.end(), toCategories.begin(), toCategories.end());
    input.insert(input.end(), {"Y", "3", "9", "7", "0", "12", "7"});
    const ProcessResult result = RunProgramBinary(dir.path(), Answers(NominalDialogue(5), input));

    EXPECT_EQ(result.exitStatus, 2);
    const std::vector<std::string> screen = PairingScreen(result.screen);
    const std::vector<std::string> expected{" SPECIFY ITEM PAIRING? Y/N ",
                                            PartnerQuestion(2),
                                            "ITEM   3 NOT ON \"TO\" ANCHOR ITEM LIST",
                                            PartnerQuestion(2),
                                            " NUMBER OF CATEGORIES DO NOT MATCH: \"FROM\"= 2  \"TO\"= 4",
                                            PartnerQuestion(2),
                                            PartnerQuestion(5),
                                            "ITEM   0 NOT ON \"TO\" ANCHOR ITEM LIST",
                                            PartnerQuestion(5),
                                            "ITEM  12 NOT ON \"TO\" ANCHOR ITEM LIST",
                                            " ITEM SPECIFICATION MISMATCH, ITEM   5"};
    EXPECT_EQ(screen, expected);
    const std::string listing = dir.Read("KOV.LIS");
    EXPECT_EQ(listing.find("LIST OF ITEM ID PAIRS"), std::string::npos);
    EXPECT_EQ(listing.find("INITIAL VALUE"), std::string::npos);
}

}  // namespace
