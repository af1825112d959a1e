// The bad-input catalogue: every kind of bad input that the program can meet,
// fed to the real program, each with the outcome it must have: the message on
// the right stream, the exit status, and the files left behind holding what was
// written up to the end of the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process_run.h"

namespace {

using testsupport::AwaitScreen;
using testsupport::FeedKeyboard;
using testsupport::FinishProgramBinary;
using testsupport::MaskEndTime;
using testsupport::ProcessResult;
using testsupport::ProcessSetup;
using testsupport::Records;
using testsupport::RunProgramBinary;
using testsupport::RunningProgram;
using testsupport::ScratchDirectory;
using testsupport::StartProgramBinary;
using testsupport::SplitRecords;

// Exit statuses: the normal end, the failure stop, and an early stop of the item
// checks (unequal anchor lists, too many wrong pairing answers).
constexpr std::int32_t NORMAL = 0;
constexpr std::int32_t FAILURE = 1;
constexpr std::int32_t EARLY_STOP = 2;

// Stands for the run directory's full path name in expected messages.
const std::string DIR = "$DIR";

const std::string KEYBOARD_END = "severe (24): end-of-file during read, unit 5, file CONIN$\n";
const std::string KEYBOARD_CONVERSION = "severe (64): input conversion error, unit 5, file CONIN$\n";

std::string OsLine(int error) { return std::string(std::strerror(error)) + "\n"; }

// The two lines of a typed format that breaks the syntax.
std::string FormatFault(const std::string& pointedAt, std::int32_t unit, const std::string& file) {
    return "info (58): format syntax error at or near " + pointedAt + "\n" +
           "severe (62): syntax error in format, unit " + std::to_string(unit) + ", file " + DIR + "/" + file + "\n";
}

// Console records of the questions.
const std::string TITLE = " TYPE A TITLE FOR THE COMPUTER RUN  ";
const std::string POINTS = " ENTER NUMBER OF ABILITY SCALE POINTS N= ";
const std::string MODEL = " RESPONSE MODE DICHOTOMOUS, GRADED OR NOMINAL? D/G/N";
const std::string PARAMETERS = " ENTER NUMBER OF PARAMETERS IN ICC MODEL 1,2,3:   ";
const std::string FROM_NAME = " ENTER NAME OF \"FROM METRIC\" ITEM PARAMETER FILE ";
const std::string FROM_FORMAT = "  ENTER FORMAT OF \"FROM METRIC FILE\" ";
const std::string FROM_ITEMS = " ENTER NUMBER OF ITEMS IN \"FROM\" TEST  ";
const std::string FROM_METRIC = " IS FROM METRIC LOGISTIC OR NORMAL? L/N  ";
const std::string TO_NAME = " ENTER NAME OF \"TO METRIC\" ITEM PARAMETER FILE ";
const std::string TO_ITEMS = " ENTER NUMBER OF ITEMS IN \"TO\" TEST ";
const std::string THETAS = " TRANSFORM THETAS? Y/N  ";
const std::string CONFIRM = " ARE THESE SPECIFICATIONS OK? Y/N  ";
const std::string FROM_ANCHORS = " SPECIFY ANCHOR ITEM IDs FOR THE \"FROM\" INSTRUMENT ";
const std::string TO_ANCHORS = " SPECIFY ANCHOR ITEM IDs FOR THE \"TO\" METRIC ";
const std::string LIST_REQUEST = " ENTER LIST OF ANCHOR ITEMS SEPARATE WITH COMMAS TERMINATE WITH COLON ";
const std::string CATEGORY_REQUEST = " FOR G OR N CASES ENTER CATEGORY INFORMATION";
const std::string GRADED_HEADING = " ITEM  N CATEGORIES   CATEGORY WITH HIGH WEIGHT";
const std::string PAIRING = " SPECIFY ITEM PAIRING? Y/N ";
std::string Partner(const std::string& item) { return " \"FROM\" ITEM " + item + " IS MATCHED WITH \"TO\" ITEM "; }
const std::string COMPUTING = " COMPUTING TRANSFORMATION COEFFICIENTS";

// Listing records.
const std::string FROM_HEADING = "  ANCHOR ITEM IDs FOR \"FROM\" INSTRUMENT ARE ";
const std::string TO_HEADING = "  ANCHOR ITEM IDs FOR \"TO\" INSTRUMENT ARE ";
const std::string NOMINAL_HEADING = "   ITEM     N CATEGORIES";
std::string Echo(const std::string& line) { return "  " + line + std::string(72 - line.size(), ' '); }
// The end of the echo of a logistic run without abilities.
const std::vector<std::string> ECHO_END = {"", " TRANSFORMED PARAMETERS WILL BE IN", "   LOGISTIC OGIVE METRIC"};
const std::vector<std::string> RESULTS = {" NUMBER OF ITERATIONS PERFORMED =   1",
                                          " METRIC TRANSFORMATION COEFFICIENTS ARE ",
                                          " A=     2.0000  K=      1.0000",
                                          " FUNCTION VALUE =     0.000000"};
// Over the FROM items of the two-parameter files below: b* = 0, 1, 2 and
// a* = 1.5, 0.5, 0.5.
const std::vector<std::string> ITEM_STATISTICS = {
    "  SUMMARY STATISTICS FOR TRANSFORMED ITEMS ", "     MEAN B=    1.000 VARIANCE B=    1.000  STD DEV B=    1.000",
    "     MEAN A=    0.833 VARIANCE A=    0.333  STD DEV A=    0.577"};
const std::vector<std::string> CLOSING = {"",
                                          "   ORVELANT",
                                          " BRESKAMOR",
                                          "      VALDIRAN",
                                          "     PROGRAM DATED 14 JULY 1995",
                                          "       END TIME= HH:MM:SS",
                                          ""};

template <typename T>
std::vector<T> Join(std::vector<T> first, const std::vector<T>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// A record of two values, each right-justified in ten columns.
std::string Pair(const std::string& a, const std::string& b) {
    return std::string(10 - a.size(), ' ') + a + std::string(10 - b.size(), ' ') + b + "\n";
}

// A symbolic link names its target in text.
enum class FileKind { Text, Directory, ReadOnlyDirectory, Unreadable, ReadOnly, Link };

struct Fixture {
    std::string name;
    std::string text;
    FileKind kind = FileKind::Text;
};

// Two-parameter tests whose FROM anchors 1 and 2 are TO anchors 2 and 3 under
// A = 2, K = 1 (a = 2 a*, b = (b* - 1) / 2), so a run with those lists starts at
// the solution and converges in one iteration; the abilities go to 1, 3 and 0.
const Fixture FROM_FILE = {"from.dat", Pair("3.0", "-0.5") + Pair("1.0", "0.0") + Pair("1.0", "0.5")};
const Fixture TO_FILE = {"to.dat", Pair("1.0", "-1.0") + Pair("1.5", "0.0") + Pair("0.5", "1.0") + Pair("2.0", "0.5")};
const Fixture THETA_FILE = {"thetas.dat", Lines({"     0.000", "     1.000", "    -0.500"})};
const std::vector<Fixture> TWO_PL = {FROM_FILE, TO_FILE, THETA_FILE};
const std::string TRANSFORMED_ITEMS =
    Records({"", "     1.500     0.000", "", "     0.500     1.000", "", "     0.500     2.000"});

// Nominal tests in the TOLVAR form, one record per category: FROM items with 2,
// 3 and 2 categories, TO items with 2 and 3.
std::string Repeated(const std::string& record, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += record;
    return text;
}
const std::vector<Fixture> NOMINAL = {{"from.dat", Repeated(Pair("1.0", "0.0"), 7)},
                                      {"to.dat", Repeated(Pair("1.0", "0.0"), 5)}};
const std::vector<std::string> NOMINAL_ITEM_INPUT = {"1,2:", "2", "3", "2", "1,2:", "2", "3"};
const std::vector<std::string> NOMINAL_TO_TABLE = {NOMINAL_HEADING, "      1         2", "      2         3"};

// Two-parameter anchors on which a line search cannot converge (the FROM slopes
// have opposite signs): the minimiser pauses with Brent's message.
const std::vector<Fixture> PAUSING = {{"from.dat", Pair("2.78", "-4.40") + Pair("-16.82", "-6.51")},
                                      {"to.dat", Pair("23.41", "11.19") + Pair("1.63", "-3.32")}};

// The dialogue's answers; a nominal run answers G (TOLVAR) to both file forms.
struct Dialogue {
    char model = 'D';
    std::string pointCount = "5";
    std::string fromFile = "from.dat";
    std::string fromFormat = "(2F10.4)";
    std::string fromItems = "3";
    std::string toFormat = "(2F10.4)";
    std::string toItems = "4";
    std::string outFile = "out.dat";
    std::string thetaFormat = {};   // empty: no ability transformation
    std::string thetaOutFile = "thetas_out.dat";
};

// The answers up to the confirmation, which is not answered.
std::vector<std::string> Questions(const Dialogue& d) {
    std::vector<std::string> lines = {"BAD INPUT", d.pointCount, std::string(1, d.model)};
    if (d.model == 'D') lines.push_back("2");
    lines.push_back(d.fromFile);
    if (d.model == 'N') lines.push_back("G");
    lines.insert(lines.end(), {d.fromFormat, d.fromItems});
    if (d.model != 'N') lines.push_back("L");
    lines.push_back("to.dat");
    if (d.model == 'N') lines.push_back("G");
    lines.insert(lines.end(), {d.toFormat, d.toItems});
    if (d.model != 'N') lines.push_back("L");
    lines.push_back(d.outFile);
    if (d.thetaFormat.empty()) {
        lines.push_back("N");
    } else {
        lines.insert(lines.end(), {"Y", "thetas.dat", d.thetaFormat, "3", d.thetaOutFile});
    }
    return lines;
}

// The answers, the confirmation, then the answers of the item input.
std::string Keyboard(const Dialogue& d, const std::vector<std::string>& itemInput) {
    return Lines(Join(Join(Questions(d), {"Y"}), itemInput));
}

const Dialogue TWO_PL_RUN{};
const Dialogue THETA_RUN{.thetaFormat = "(F10.3)"};
const Dialogue GRADED_RUN{.model = 'G'};
const Dialogue NOMINAL_RUN{.model = 'N', .fromItems = "3", .toItems = "2"};
const std::vector<std::string> ANCHORS = {"1,2:", "2,3:"};

// The first answers of a two-parameter dialogue, up to the FROM format.
const std::vector<std::string> FIRST_ANSWERS = {"T", "5", "D", "2", "from.dat", "(2F10.4)"};

// A file and what it must hold at the end of the run; no text: it must not exist.
struct FileCheck {
    std::string name;
    std::optional<std::string> text;
};

enum class Needs { Nothing, NonRoot, FullDevice };

struct CatalogueCase {
    std::string name;
    std::vector<Fixture> files;
    std::string keyboard;
    std::int32_t status;
    std::string errors;                    // the whole standard error output
    std::vector<std::string> screenTail;   // the last console records; none: nothing was shown
    std::vector<std::string> listingTail;  // the last listing records; none: not checked here
    std::vector<FileCheck> fileChecks = {};
    Needs needs = Needs::Nothing;
    bool readOnlyDirectory = false;        // the run's directory may not be written
    // The console streams of the run (the keyboard text is the case's); a run
    // that hangs is killed at the timeout and counts as killed.
    ProcessSetup console = {.timeoutSeconds = 20};
    // The whole listing must be that of the same answers on an ordinary console.
    bool listingAsUsual = false;
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The last records of text, as many as expected holds, compared in brackets so
// trailing blanks show.
void ExpectTail(const std::string& what, const std::string& text, const std::vector<std::string>& expected) {
    const std::vector<std::string> records = SplitRecords(text);
    if (expected.empty()) {
        EXPECT_EQ(text, "") << what << " should be empty";
        return;
    }
    ASSERT_GE(records.size(), expected.size()) << what << ":\n" << text;
    const std::size_t first = records.size() - expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ("[" + records[first + i] + "]", "[" + expected[i] + "]")
            << what << " record " << first + i + 1 << " of " << records.size();
    }
}

void Prepare(const ScratchDirectory& dir, const CatalogueCase& c) {
    for (const Fixture& file : c.files) {
        if (file.kind == FileKind::Directory || file.kind == FileKind::ReadOnlyDirectory) {
            std::filesystem::create_directory(dir / file.name);
            if (file.kind == FileKind::ReadOnlyDirectory) chmod((dir / file.name).c_str(), 0555);
            continue;
        }
        if (file.kind == FileKind::Link) {
            std::filesystem::create_symlink(file.text, dir / file.name);
            continue;
        }
        dir.Write(file.name, file.text);
        if (file.kind == FileKind::Unreadable) chmod((dir / file.name).c_str(), 0);
        if (file.kind == FileKind::ReadOnly) chmod((dir / file.name).c_str(), 0444);
    }
    if (c.readOnlyDirectory) chmod(dir.path().c_str(), 0555);
}

std::vector<CatalogueCase> Catalogue() {
    const Dialogue fromFileBlank{.fromFile = ""};
    const std::string answersAsOutput = Keyboard(Dialogue{.outFile = "answers.txt"}, ANCHORS);
    // An earlier listing that happens to hold a run's answers.
    const std::string answersInListing = Keyboard(TWO_PL_RUN, ANCHORS);
    return {
        // End of the keyboard input at every kind of question.
        {"end of input at a text answer", TWO_PL, "", FAILURE, KEYBOARD_END, {TITLE}, {}, {{"KOV.LIS", ""}}},
        {"end of input at an I5 count", TWO_PL, "T\n", FAILURE, KEYBOARD_END, {TITLE, POINTS}, {}, {{"KOV.LIS", ""}}},
        {"end of input at an A1 letter", TWO_PL, "T\n5\n", FAILURE, KEYBOARD_END, {POINTS, MODEL}, {}},
        {"end of input at an I4 count", TWO_PL, "T\n5\nD\n", FAILURE, KEYBOARD_END, {MODEL, PARAMETERS}, {}},
        {"a line holding only Ctrl+Z ends the input", TWO_PL, "T\n\x1A\n5\nD\n", FAILURE, KEYBOARD_END,
         {TITLE, POINTS}, {}},
        {"end of input at the confirmation", TWO_PL, Lines(Questions(TWO_PL_RUN)), FAILURE, KEYBOARD_END,
         {THETAS, CONFIRM}, {}, {{"KOV.LIS", ""}}},
        {"end of input at an anchor list", TWO_PL, Keyboard(TWO_PL_RUN, {}), FAILURE, KEYBOARD_END,
         {FROM_ANCHORS, LIST_REQUEST, ""}, Join(ECHO_END, {"", FROM_HEADING})},
        {"end of input in an anchor list without its colon", TWO_PL, Keyboard(TWO_PL_RUN, {"1,2"}), FAILURE,
         KEYBOARD_END, {FROM_ANCHORS, LIST_REQUEST, ""}, {"", FROM_HEADING, Echo("1,2")}},
        {"end of input at a category line", TWO_PL, Keyboard(GRADED_RUN, {"1:"}), FAILURE, KEYBOARD_END,
         {CATEGORY_REQUEST, GRADED_HEADING, "   ITEM I =   1"}, {FROM_HEADING, Echo("1:"), GRADED_HEADING}},
        {"end of input at the pairing answer", NOMINAL, Keyboard(NOMINAL_RUN, NOMINAL_ITEM_INPUT), FAILURE,
         KEYBOARD_END, {"     ITEM    2 NC= ", PAIRING}, NOMINAL_TO_TABLE},
        {"end of input at a partner number", NOMINAL, Keyboard(NOMINAL_RUN, Join(NOMINAL_ITEM_INPUT, {"Y"})),
         FAILURE, KEYBOARD_END, {PAIRING, Partner("  1")}, NOMINAL_TO_TABLE},
        {"pairing by number asks the partner of an anchor beyond the TO items", NOMINAL,
         Keyboard(NOMINAL_RUN, {"1,3:", "2", "3", "2", "1,2:", "2", "3", "N"}), FAILURE, KEYBOARD_END,
         {PAIRING, Partner("  3")}, NOMINAL_TO_TABLE},
        {"the pause at the end of input lets the run go on", PAUSING,
         Keyboard(Dialogue{.pointCount = "10", .fromItems = "2", .toItems = "2"}, {"1,2:", "1,2:"}), NORMAL, "",
         {"Brent exceed maximum iterations."}, CLOSING},

        // Answers that a numeric layout cannot read.
        {"a letter for the number of points", TWO_PL, "T\nX\n", FAILURE, KEYBOARD_CONVERSION, {TITLE, POINTS},
         {}, {{"KOV.LIS", ""}}},
        {"a decimal point in an item count", TWO_PL, Keyboard(Dialogue{.fromItems = "3.0"}, ANCHORS), FAILURE,
         KEYBOARD_CONVERSION, {FROM_FORMAT, "", FROM_ITEMS}, {}, {{"KOV.LIS", ""}}},
        {"a letter in a category line", TWO_PL, Keyboard(GRADED_RUN, {"1:", "A 2"}), FAILURE, KEYBOARD_CONVERSION,
         {GRADED_HEADING, "   ITEM I =   1"}, {Echo("1:"), GRADED_HEADING}},
        {"a letter for a partner number", NOMINAL, Keyboard(NOMINAL_RUN, Join(NOMINAL_ITEM_INPUT, {"Y", "X"})),
         FAILURE, KEYBOARD_CONVERSION, {PAIRING, Partner("  1")}, NOMINAL_TO_TABLE},

        // Refused counts and letters: the dialogue starts again at the title, or
        // asks the question again.
        {"100 ability points", TWO_PL, "T\n100\n", FAILURE, KEYBOARD_END, {TITLE, POINTS, TITLE}, {},
         {{"KOV.LIS", ""}}},
        {"0 ability points", TWO_PL, "T\n0\n", FAILURE, KEYBOARD_END, {TITLE, POINTS, TITLE}, {}},
        {"-1 ability points", TWO_PL, "T\n-1\n", FAILURE, KEYBOARD_END, {TITLE, POINTS, TITLE}, {}},
        {"101 FROM items", TWO_PL, Lines(Join(FIRST_ANSWERS, {"101"})), FAILURE, KEYBOARD_END,
         {FROM_ITEMS, " N ITEMS  101 TOO LARGE", TITLE}, {}, {{"KOV.LIS", ""}}},
        {"0 TO items", TWO_PL, Lines(Join(FIRST_ANSWERS, {"3", "L", "to.dat", "(2F10.4)", "0"})), FAILURE,
         KEYBOARD_END, {TO_ITEMS, " N ITEMS    0 TOO SMALL", TITLE}, {}},
        {"a metric X, then L", TWO_PL, Lines(Join(FIRST_ANSWERS, {"3", "X", "L"})), FAILURE, KEYBOARD_END,
         {FROM_ITEMS, FROM_METRIC, FROM_METRIC, "", TO_NAME, ""}, {}},
        {"parameter count 4, then 2", TWO_PL, "T\n5\nD\n4\n2\n", FAILURE, KEYBOARD_END,
         {MODEL, PARAMETERS, PARAMETERS, "", FROM_NAME, ""}, {}},

        // Anchor lists with a fault: the refusal on the console and in the
        // listing, then the list is asked again.
        {"a range without its first number", TWO_PL, Keyboard(TWO_PL_RUN, {"-2:"}), FAILURE, KEYBOARD_END,
         {" INCOMPLETE RANGE", LIST_REQUEST, ""}, {FROM_HEADING, Echo("-2:"), " INCOMPLETE RANGE"}},
        {"a range without its last number", TWO_PL, Keyboard(TWO_PL_RUN, {"1-:"}), FAILURE, KEYBOARD_END,
         {" INCOMPLETE RANGE", LIST_REQUEST, ""}, {FROM_HEADING, Echo("1-:"), " INCOMPLETE RANGE"}},
        {"more than 100 entries", TWO_PL, Keyboard(TWO_PL_RUN, {"1-101:"}), FAILURE, KEYBOARD_END,
         {" MORE THAN 100 ANCHOR ITEMS", LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1-101:"), " MORE THAN 100 ANCHOR ITEMS"}},
        {"a list without entries", TWO_PL, Keyboard(TWO_PL_RUN, {",:"}), FAILURE, KEYBOARD_END,
         {" NO ANCHOR ITEMS IN THE LIST", LIST_REQUEST, ""},
         {FROM_HEADING, Echo(",:"), " NO ANCHOR ITEMS IN THE LIST"}},
        {"item number 0", TWO_PL, Keyboard(TWO_PL_RUN, {"0,1:"}), FAILURE, KEYBOARD_END,
         {" ITEM ID      0 IS NOT BETWEEN 1 AND   3", LIST_REQUEST, ""},
         {FROM_HEADING, Echo("0,1:"), " ITEM ID      0 IS NOT BETWEEN 1 AND   3"}},
        {"an item number beyond the FROM test", TWO_PL, Keyboard(TWO_PL_RUN, {"1,4:"}), FAILURE, KEYBOARD_END,
         {" ITEM ID      4 IS NOT BETWEEN 1 AND   3", LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,4:"), " ITEM ID      4 IS NOT BETWEEN 1 AND   3"}},
        {"an item number too long for its field", TWO_PL, Keyboard(TWO_PL_RUN, {"12345678901:"}), FAILURE,
         KEYBOARD_END, {" ITEM ID ****** IS NOT BETWEEN 1 AND   3", LIST_REQUEST, ""},
         {FROM_HEADING, Echo("12345678901:"), " ITEM ID ****** IS NOT BETWEEN 1 AND   3"}},
        {"an item number beyond the TO test", TWO_PL, Keyboard(TWO_PL_RUN, {"1,2:", "2,5:"}), FAILURE,
         KEYBOARD_END, {" ITEM ID      5 IS NOT BETWEEN 1 AND   4", LIST_REQUEST, ""},
         {TO_HEADING, Echo("2,5:"), " ITEM ID      5 IS NOT BETWEEN 1 AND   4"}},

        // Category lines with a fault: a new line for the same item.
        {"a high weight that is neither 1 nor the count", TWO_PL, Keyboard(GRADED_RUN, {"1:", "4 2", "4,1"}),
         FAILURE, KEYBOARD_END, {"   ITEM I =   1", " HIGH WEIGHT MUST BE 1 OR 4", "   ITEM I =   2"},
         {GRADED_HEADING, "    1          4             1"}},
        {"a category line without a high weight", TWO_PL, Keyboard(GRADED_RUN, {"1:", "3"}), FAILURE,
         KEYBOARD_END, {"   ITEM I =   1", " HIGH WEIGHT MUST BE 1 OR 3"}, {Echo("1:"), GRADED_HEADING}},

        // Item and ability files that are missing, empty, unreadable, short or
        // do not match their format.
        // A file that is only read is not created by its connection: the typing
        // mistake is named, and no empty file of that name is left behind.
        {"a missing item file is named and not created", {TO_FILE}, Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         OsLine(ENOENT) + "severe (29): file not found, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}, {{"from.dat", std::nullopt}}},
        {"an empty item file", {{"from.dat", ""}, TO_FILE}, Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (24): end-of-file during read, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"an unreadable item file", {{"from.dat", FROM_FILE.text, FileKind::Unreadable}, TO_FILE},
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         OsLine(EACCES) + "severe (9): permission to access file denied, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}, {}, Needs::NonRoot},
        {"a blank item file name", TWO_PL, Keyboard(fromFileBlank, ANCHORS), FAILURE,
         "severe (29): file not found, unit 12, file " + DIR + "/\n", {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}},
        {"a FROM file short of its items", {{"from.dat", Pair("3.0", "-0.5") + Pair("1.0", "0.0")}, TO_FILE},
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (24): end-of-file during read, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"a TO file short of its items",
         {FROM_FILE, {"to.dat", Pair("1.0", "-1.0") + Pair("1.5", "0.0") + Pair("0.5", "1.0")}},
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (24): end-of-file during read, unit 11, file " + DIR + "/to.dat\n", {TO_ANCHORS, LIST_REQUEST, ""},
         {TO_HEADING, Echo("2,3:")}},
        {"letters in an F field",
         {{"from.dat", Pair("3.0", "-0.5") + Pair("1.0", "ABC") + Pair("1.0", "0.5")}, TO_FILE},
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (64): input conversion error, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"an I descriptor for a real", TWO_PL, Keyboard(Dialogue{.fromFormat = "(2I10)"}, ANCHORS), FAILURE,
         "severe (61): format/variable-type mismatch, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"an A descriptor for a real", TWO_PL, Keyboard(Dialogue{.fromFormat = "(2A10)"}, ANCHORS), FAILURE,
         "severe (61): format/variable-type mismatch, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"a missing TO item file is named and not created", {FROM_FILE}, Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         OsLine(ENOENT) + "severe (29): file not found, unit 11, file " + DIR + "/to.dat\n",
         {TO_ANCHORS, LIST_REQUEST, ""}, {TO_HEADING, Echo("2,3:")}, {{"to.dat", std::nullopt}}},
        {"a missing ability file is named and not created", {FROM_FILE, TO_FILE}, Keyboard(THETA_RUN, ANCHORS),
         FAILURE, OsLine(ENOENT) + "severe (29): file not found, unit 14, file " + DIR + "/thetas.dat\n",
         {COMPUTING, " ITERATION =    1"}, ITEM_STATISTICS,
         {{"thetas.dat", std::nullopt}, {"thetas_out.dat", std::nullopt}, {"out.dat", TRANSFORMED_ITEMS}}},
        {"an ability file short of its examinees",
         {FROM_FILE, TO_FILE, {"thetas.dat", Lines({"     0.000", "     1.000"})}}, Keyboard(THETA_RUN, ANCHORS),
         FAILURE, "severe (24): end-of-file during read, unit 14, file " + DIR + "/thetas.dat\n",
         {COMPUTING, " ITERATION =    1"}, ITEM_STATISTICS,
         {{"thetas_out.dat", Records({"     1.000", "     3.000"})}, {"out.dat", TRANSFORMED_ITEMS}}},
        {"a letter in an ability record", {FROM_FILE, TO_FILE, {"thetas.dat", Lines({"     0.000", "     x.000"})}},
         Keyboard(THETA_RUN, ANCHORS), FAILURE,
         "severe (64): input conversion error, unit 14, file " + DIR + "/thetas.dat\n",
         {COMPUTING, " ITERATION =    1"}, ITEM_STATISTICS, {{"thetas_out.dat", Records({"     1.000"})}}},

        // Typed formats that break the syntax, reported at their first read.
        {"a format without parentheses", TWO_PL, Keyboard(Dialogue{.fromFormat = "2F10.4"}, ANCHORS), FAILURE,
         FormatFault("2F10.4", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"a format without its closing parenthesis", TWO_PL, Keyboard(Dialogue{.fromFormat = "(2F10.4"}, ANCHORS),
         FAILURE, FormatFault("", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"a literal in a read format", TWO_PL, Keyboard(Dialogue{.fromFormat = "(' A',2F10.4)"}, ANCHORS), FAILURE,
         FormatFault("' A',2F10.4)", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}},
        {"an L descriptor", TWO_PL, Keyboard(Dialogue{.fromFormat = "(L5,F10.4)"}, ANCHORS), FAILURE,
         FormatFault("L5,F10.4)", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"an H descriptor", TWO_PL, Keyboard(Dialogue{.fromFormat = "(2HAB,2F10.4)"}, ANCHORS), FAILURE,
         FormatFault("HAB,2F10.4)", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}},
        {"a descriptor without its decimals", TWO_PL, Keyboard(Dialogue{.fromFormat = "(2F10)"}, ANCHORS), FAILURE,
         FormatFault(")", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}},
        {"two descriptors without a comma", TWO_PL, Keyboard(Dialogue{.fromFormat = "(F10.4 F10.4)"}, ANCHORS),
         FAILURE, FormatFault("F10.4)", 12, "from.dat"), {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}},
        {"a $ in a TO format", TWO_PL, Keyboard(Dialogue{.toFormat = "(2F10.4,$)"}, ANCHORS), FAILURE,
         FormatFault("$)", 11, "to.dat"), {TO_ANCHORS, LIST_REQUEST, ""}, {TO_HEADING, Echo("2,3:")}},
        // A format without a data descriptor would go round for ever looking
        // for a field for the first value, so the read ends the run.
        {"a format without a data descriptor", TWO_PL, Keyboard(Dialogue{.fromFormat = "(1X)"}, ANCHORS), FAILURE,
         "severe (60): infinite format loop, unit 12, file " + DIR + "/from.dat\n", {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}},
        {"a Z descriptor in the ability format", TWO_PL, Keyboard(Dialogue{.thetaFormat = "(3X,Z8)"}, ANCHORS),
         FAILURE, FormatFault("Z8)", 14, "thetas.dat"), {COMPUTING, " ITERATION =    1"}, ITEM_STATISTICS,
         {{"thetas_out.dat", ""}, {"out.dat", TRANSFORMED_ITEMS}}},

        // A listing or output file that cannot be written.
        {"a directory in the place of the listing", {{"KOV.LIS", "", FileKind::Directory}}, "T\n", FAILURE,
         OsLine(EISDIR) + "severe (30): open failure, unit 9, file " + DIR + "/KOV.LIS\n", {}, {}},
        {"a read-only run directory", TWO_PL, Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         OsLine(EACCES) + "severe (9): permission to access file denied, unit 9, file " + DIR + "/KOV.LIS\n", {},
         {}, {{"KOV.LIS", std::nullopt}}, Needs::NonRoot, true},
        {"a read-only listing", Join(TWO_PL, {{"KOV.LIS", "EARLIER RUN\n", FileKind::ReadOnly}}),
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         OsLine(EBADF) + "severe (38): error during write, unit 9, file " + DIR + "/KOV.LIS\n", {THETAS, CONFIRM},
         {}, {{"KOV.LIS", "EARLIER RUN\n"}}, Needs::NonRoot},
        {"a listing on a full device", Join(TWO_PL, {{"KOV.LIS", "/dev/full", FileKind::Link}}),
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         OsLine(ENOSPC) + "severe (38): error during write, unit 9, file " + DIR + "/KOV.LIS\n", {THETAS, CONFIRM},
         {}, {}, Needs::FullDevice},
        {"a directory in the place of the transformed item file", Join(TWO_PL, {{"outdir", "", FileKind::Directory}}),
         Keyboard(Dialogue{.outFile = "outdir"}, ANCHORS), FAILURE,
         OsLine(EISDIR) + "severe (30): open failure, unit 13, file " + DIR + "/outdir\n",
         {COMPUTING, " ITERATION =    1"}, RESULTS},
        {"a transformed item file in a read-only directory",
         Join(TWO_PL, {{"locked", "", FileKind::ReadOnlyDirectory}}),
         Keyboard(Dialogue{.outFile = "locked/out.dat"}, ANCHORS), FAILURE,
         OsLine(EACCES) + "severe (9): permission to access file denied, unit 13, file " + DIR + "/locked/out.dat\n",
         {COMPUTING, " ITERATION =    1"}, RESULTS, {{"locked/out.dat", std::nullopt}}, Needs::NonRoot},
        {"a transformed item file in a missing directory", TWO_PL,
         Keyboard(Dialogue{.outFile = "missing/out.dat"}, ANCHORS), FAILURE,
         OsLine(ENOENT) + "severe (29): file not found, unit 13, file " + DIR + "/missing/out.dat\n",
         {COMPUTING, " ITERATION =    1"}, RESULTS},
        // One file on disk is connected to one unit at a time, so no unit
        // overwrites what another has written or is still to read.
        {"the listing named as the transformed item file", TWO_PL, Keyboard(Dialogue{.outFile = "KOV.LIS"}, ANCHORS),
         FAILURE, "severe (30): open failure, unit 13, file " + DIR + "/KOV.LIS\n", {COMPUTING, " ITERATION =    1"},
         RESULTS},
        {"the ability file named as its own output", TWO_PL,
         Keyboard(Dialogue{.thetaFormat = "(F10.3)", .thetaOutFile = "thetas.dat"}, ANCHORS), FAILURE,
         "severe (30): open failure, unit 15, file " + DIR + "/thetas.dat\n", {COMPUTING, " ITERATION =    1"},
         ITEM_STATISTICS, {{"thetas.dat", THETA_FILE.text}, {"out.dat", TRANSFORMED_ITEMS}}},
        {"a full device refuses the transformed items", TWO_PL, Keyboard(Dialogue{.outFile = "/dev/full"}, ANCHORS),
         FAILURE, OsLine(ENOSPC) + "severe (38): error during write, unit 13, file /dev/full\n",
         {COMPUTING, " ITERATION =    1"}, ITEM_STATISTICS, {}, Needs::FullDevice},
        // An output is refused before anything of it is cut off when it is a
        // file that the run has read or written, or that a console stream uses,
        // under whatever name; what was written before stays as it was.
        {"the transformed item file named as the ability output", TWO_PL,
         Keyboard(Dialogue{.thetaFormat = "(F10.3)", .thetaOutFile = "./out.dat"}, ANCHORS), FAILURE,
         "severe (30): open failure, unit 15, file " + DIR + "/./out.dat\n", {COMPUTING, " ITERATION =    1"},
         ITEM_STATISTICS, {{"out.dat", TRANSFORMED_ITEMS}, {"thetas.dat", THETA_FILE.text}}},
        {"an item file named as the transformed item file", TWO_PL, Keyboard(Dialogue{.outFile = "from.dat"}, ANCHORS),
         FAILURE, "severe (30): open failure, unit 13, file " + DIR + "/from.dat\n", {COMPUTING, " ITERATION =    1"},
         RESULTS, {{"from.dat", FROM_FILE.text}}},
        {"the answers file named as the transformed item file",
         Join(TWO_PL, {{"answers.txt", answersAsOutput}}), "", FAILURE,
         "severe (30): open failure, unit 13, file " + DIR + "/answers.txt\n", {COMPUTING, " ITERATION =    1"},
         RESULTS, {{"answers.txt", answersAsOutput}}, Needs::Nothing, false,
         {.keyboardFile = "answers.txt", .timeoutSeconds = 20}},
        {"the standard output redirected into the listing", TWO_PL, Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (30): open failure, unit 9, file " + DIR + "/KOV.LIS\n", {}, {}, {{"KOV.LIS", ""}},
         Needs::Nothing, false, {.screenFile = "KOV.LIS", .timeoutSeconds = 20}},

        // Closed standard streams are the null device: no file of the run takes
        // their place.
        {"a closed standard output discards the console and not the listing", TWO_PL,
         Keyboard(TWO_PL_RUN, ANCHORS), NORMAL, "", {}, CLOSING, {{"out.dat", TRANSFORMED_ITEMS}}, Needs::Nothing,
         false, {.screenClosed = true, .timeoutSeconds = 20}, true},
        {"a closed standard error output takes the failure message, not the listing", {TO_FILE},
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE, "", {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")},
         {{"from.dat", std::nullopt}}, Needs::Nothing, false, {.errorsClosed = true, .timeoutSeconds = 20}},
        {"a closed standard input is a keyboard at its end", Join(TWO_PL, {{"KOV.LIS", answersInListing}}), "",
         FAILURE, KEYBOARD_END, {TITLE}, {}, {{"KOV.LIS", answersInListing}}, Needs::Nothing, false,
         {.keyboardClosed = true, .timeoutSeconds = 20}},

        // Sources that never end a line, or end early: the run ends, and soon.
        {"the keyboard on the zero device", TWO_PL, "", FAILURE,
         "severe (66): input record too long, unit 5, file CONIN$\n", {TITLE}, {}, {{"KOV.LIS", ""}},
         Needs::Nothing, false, {.keyboardFile = "/dev/zero", .timeoutSeconds = 10}},
        {"an item file linked to the zero device", {{"from.dat", "/dev/zero", FileKind::Link}, TO_FILE},
         Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (66): input record too long, unit 12, file " + DIR + "/from.dat\n", {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}, {}, Needs::Nothing, false, {.timeoutSeconds = 10}},
        // The pipes hold two of the three items and end; the run must not wait
        // for a writer of its own.
        {"an item file on a FIFO that ends early", {TO_FILE}, Keyboard(TWO_PL_RUN, ANCHORS), FAILURE,
         "severe (24): end-of-file during read, unit 12, file " + DIR + "/from.dat\n",
         {FROM_ANCHORS, LIST_REQUEST, ""}, {FROM_HEADING, Echo("1,2:")}, {}, Needs::Nothing, false,
         {.fifoName = "from.dat", .fifoText = Pair("3.0", "-0.5") + Pair("1.0", "0.0"), .timeoutSeconds = 2}},
        {"an item file on a pipe that ends early", {TO_FILE}, Keyboard(Dialogue{.fromFile = "/dev/fd/3"}, ANCHORS),
         FAILURE, "severe (24): end-of-file during read, unit 12, file /dev/fd/3\n", {FROM_ANCHORS, LIST_REQUEST, ""},
         {FROM_HEADING, Echo("1,2:")}, {}, Needs::Nothing, false,
         {.descriptor3Piped = true, .descriptor3Text = Pair("3.0", "-0.5") + Pair("1.0", "0.0"), .timeoutSeconds = 2}},

        // The item checks that stop the run early.
        {"anchor lists of unequal length", {FROM_FILE}, Keyboard(TWO_PL_RUN, {"1,2:", "2:"}), EARLY_STOP,
         " NUMBER OF ANCHOR ITEMS NOT EQUAL:  \"TO\"=    1 \"FROM\"=    2\n", {TO_ANCHORS, LIST_REQUEST, ""},
         {TO_HEADING, Echo("2:"), " NUMBER OF ANCHOR ITEMS NOT EQUAL:  \"TO\"=    1 \"FROM\"=    2"},
         {{"to.dat", std::nullopt}}},
        // FROM 1 (2 categories): TO 2 has 3, 5 is no TO item; TO 1 fits. FROM 2
        // (3 categories): a blank reads 0, TO 1 has 2: the fourth wrong answer.
        {"a fourth wrong partner", NOMINAL,
         Keyboard(NOMINAL_RUN, Join(NOMINAL_ITEM_INPUT, {"Y", "2", "5", "1", "", "1"})), EARLY_STOP, "",
         {PAIRING, Partner("  1"), " NUMBER OF CATEGORIES DO NOT MATCH: \"FROM\"= 2  \"TO\"= 3", Partner("  1"),
          "ITEM   5 NOT ON \"TO\" ANCHOR ITEM LIST", Partner("  1"), Partner("  2"),
          "ITEM   0 NOT ON \"TO\" ANCHOR ITEM LIST", Partner("  2"),
          " NUMBER OF CATEGORIES DO NOT MATCH: \"FROM\"= 3  \"TO\"= 2", " ITEM SPECIFICATION MISMATCH, ITEM   2"},
         NOMINAL_TO_TABLE},
    };
}

// Runs each case of the catalogue that needs is, each in a fresh directory.
void RunCatalogue(Needs needs) {
    for (const CatalogueCase& c : Catalogue()) {
        if (c.needs != needs) continue;
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        Prepare(dir, c);
        const std::string path = std::filesystem::canonical(dir.path()).string();
        ProcessSetup setup = c.console;
        setup.keyboard = c.keyboard;
        const ProcessResult result = RunProgramBinary(dir.path(), setup);

        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.errors, Replace(c.errors, DIR, path));
        ExpectTail("console", result.screen, c.screenTail);
        if (!c.listingTail.empty()) ExpectTail("listing", MaskEndTime(dir.Read("KOV.LIS")), c.listingTail);
        if (c.listingAsUsual) {
            ScratchDirectory usual;
            Prepare(usual, c);
            const ProcessResult usualResult = RunProgramBinary(usual.path(), c.keyboard, 20);
            EXPECT_EQ(usualResult.exitStatus, c.status);
            EXPECT_EQ(MaskEndTime(dir.Read("KOV.LIS")), MaskEndTime(usual.Read("KOV.LIS")));
        }
        for (const FileCheck& check : c.fileChecks) {
            SCOPED_TRACE(check.name);
            if (!check.text) {
                EXPECT_FALSE(dir.Exists(check.name));
                continue;
            }
            EXPECT_TRUE(dir.Exists(check.name));
            EXPECT_EQ(dir.Read(check.name), *check.text);
        }
    }
}

TEST(BadInputCatalogue, EveryBadInputEndsInItsStatedOutcome) {
    RunCatalogue(Needs::Nothing);
}

// Unreadable, read-only and locked files and directories.
TEST(BadInputCatalogue, PermissionFaultsEndInTheirStatedOutcome) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    RunCatalogue(Needs::NonRoot);
}

TEST(BadInputCatalogue, AFullDeviceEndsInItsStatedOutcome) {
    if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    RunCatalogue(Needs::FullDevice);
}

// A run holds its listing from its connection to its end: a second run in the
// same directory ends at once, before it asks anything or touches a file, and
// the first run's listing and output are what they would be alone.
TEST(BadInputCatalogue, SecondRunInTheDirectoryOfARunEndsAtOnce) {
    const std::vector<std::string> dialogue = Join(Questions(TWO_PL_RUN), {"Y"});
    const std::string keyboard = Keyboard(TWO_PL_RUN, ANCHORS);
    ScratchDirectory dir;
    ScratchDirectory alone;
    for (const Fixture& file : TWO_PL) {
        dir.Write(file.name, file.text);
        alone.Write(file.name, file.text);
    }
    const std::string path = std::filesystem::canonical(dir.path()).string();

    // The first run waits at its first anchor list, the echo in its listing.
    RunningProgram first = StartProgramBinary(dir.path(), ProcessSetup{.keyboardPiped = true, .timeoutSeconds = 20});
    FeedKeyboard(first, Lines(dialogue));
    const bool waiting = AwaitScreen(first, LIST_REQUEST);
    const ProcessResult second = RunProgramBinary(dir.path(), keyboard, 20);
    FeedKeyboard(first, Lines(ANCHORS));
    const ProcessResult firstResult = FinishProgramBinary(first);
    const ProcessResult aloneResult = RunProgramBinary(alone.path(), keyboard, 20);

    EXPECT_TRUE(waiting);
    EXPECT_EQ(second.exitStatus, FAILURE);
    EXPECT_EQ(second.errors, "severe (30): open failure, unit 9, file " + path + "/KOV.LIS\n");
    EXPECT_EQ(second.screen, "");
    EXPECT_EQ(firstResult.exitStatus, NORMAL);
    EXPECT_EQ(firstResult.errors, "");
    EXPECT_EQ(aloneResult.exitStatus, NORMAL);
    ExpectTail("listing", MaskEndTime(dir.Read("KOV.LIS")), Join(ITEM_STATISTICS, CLOSING));
    EXPECT_EQ(MaskEndTime(dir.Read("KOV.LIS")), MaskEndTime(alone.Read("KOV.LIS")));
    EXPECT_EQ(dir.Read("out.dat"), TRANSFORMED_ITEMS);
}

}  // namespace
