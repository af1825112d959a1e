// Whole dialogues of the run's specifications driven by scripted answers: the questions on the
// console, the refusals and restarts, the ability grid, and the echo in the
// listing, record by record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"
#include "recordio/record_format.h"
#include "support/process_run.h"
#include "support/scripted_console.h"

namespace {

using testsupport::Padded;
using testsupport::Records;
using testsupport::RunScripted;
using testsupport::ScriptedRun;
using Lines = std::vector<std::string>;

// The question records as the console shows them, "" standing for the empty
// records that some layouts add.
const Lines TITLE_Q = {" TYPE A TITLE FOR THE COMPUTER RUN  "};
const Lines POINTS_Q = {" ENTER NUMBER OF ABILITY SCALE POINTS N= "};
const Lines MODEL_Q = {" RESPONSE MODE DICHOTOMOUS, GRADED OR NOMINAL? D/G/N"};
// Asked when the model answer is neither graded nor nominal, so the unknown letter X of the
// restart test gets it too. An answer of 4 brings the same question back and leaves the rest of
// the pass intact.
const Lines PARAMETERS_Q = {" ENTER NUMBER OF PARAMETERS IN ICC MODEL 1,2,3:   "};
const Lines FROM_FILE_Q = {"", " ENTER NAME OF \"FROM METRIC\" ITEM PARAMETER FILE ", ""};
// Put to the user in the nominal pass alone, between file name and format. The dichotomous and
// graded passes go straight from name to format.
const Lines FROM_FORM_Q = {" IS \"FROM\" FILE IN TOLVAR OR MULTILOG FORM G/M "};
// The blanks differ from TO_FORMAT_Q on purpose: two in front and one behind here, one and one
// there. The strings are the expected console text, so evening them out would change what the
// tests demand.
const Lines FROM_FORMAT_Q = {"  ENTER FORMAT OF \"FROM METRIC FILE\" ", ""};
const Lines FROM_ITEMS_Q = {" ENTER NUMBER OF ITEMS IN \"FROM\" TEST  "};
// Left out of the nominal pass, where both metrics end up as L without an answer. Elsewhere, an
// answer such as x repeats this question.
const Lines FROM_METRIC_Q = {" IS FROM METRIC LOGISTIC OR NORMAL? L/N  "};
const Lines TO_FILE_Q = {"", " ENTER NAME OF \"TO METRIC\" ITEM PARAMETER FILE ", ""};
const Lines TO_FORM_Q = {" IS \"TO\" FILE IN TOLVAR OR MULTILOG FORM G/M "};
const Lines TO_FORMAT_Q = {" ENTER FORMAT OF \"TO METRIC FILE\" ", ""};
const Lines TO_ITEMS_Q = {" ENTER NUMBER OF ITEMS IN \"TO\" TEST "};
const Lines TO_METRIC_Q = {" IS TO METRIC LOGISTIC OR NORMAL? L/N  "};
const Lines OUTPUT_FILE_Q = {" ENTER NAME OF FILE TO STORE TRANSFORMED ITEM PARAMETERS", ""};
// A yes leads on to the four theta questions below. With n, N or an empty line the dialogue goes
// directly to CONFIRM_Q.
const Lines THETAS_Q = {" TRANSFORM THETAS? Y/N  "};
const Lines THETA_FILE_Q = {" ENTER NAME OF \"FROM\" THETA FILE  ", ""};
const Lines THETA_FORMAT_Q = {" ENTER FORMAT OF \"FROM\" THETA FILE ", ""};
const Lines EXAMINEES_Q = {" ENTER NUMBER OF EXAMINEES   "};
const Lines THETA_OUTPUT_Q = {" ENTER NAME OF FILE FOR TRANSFORMED THETAS ", ""};
// Y ends the dialogue and brings out the listing; N goes back to TITLE_Q and the whole pass is
// typed again.
const Lines CONFIRM_Q = {" ARE THESE SPECIFICATIONS OK? Y/N  "};

// Concatenates the parts in order and keeps empty strings, which matter on both sides: an empty
// record in a layout, or a bare Enter among the answers. Named lists and braced literals can be
// mixed in one call.
Lines Join(std::initializer_list<Lines> parts) {
    Lines joined;
    for (const Lines& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// Keyboard lines, each ended as typed on the console.
std::string Keys(const Lines& answers) {
    std::string text;
    for (const std::string& answer : answers) {
        // The last answer gets its line end too, and an empty answer becomes an empty line.
        // Nothing follows the last line, so a dialogue that asks one question more than the script
        // answers runs into the end of input and ends the run.
        text += answer + "\n";
    }
    return text;
}

// Titles, file names and formats are echoed in the listing as fixed fields of 64 columns, so the
// expected text needs the padding as well.
std::string F64(const std::string& text) { return Padded(text, 64); }

// What a test looks at afterwards: the captured texts and end status in run, and the
// specifications and grid the dialogue left in state. The state is owned here, so it stays valid
// for as long as the test holds the result.
struct DialogueRun {
    ScriptedRun run;
    std::unique_ptr<RunState> state = std::make_unique<RunState>();
};

DialogueRun RunDialogue(const Lines& answers) {
    DialogueRun result;
    RunState& state = *result.state;
    // The lambda works on the state through a reference to the object on the heap, not to the
    // pointer, so returning result by value leaves that object where it is.
    result.run = RunScripted(Keys(answers), [&state] { EnterSpecifications(state); });
    return result;
}

// Compares the complete text, so a missing, extra or reordered record fails just as a wrong one
// does. The check does not stop the test, and a failure is reported at the line below rather than
// at the caller's.
void ExpectRecords(const std::string& actual, const Lines& expected) {
    EXPECT_EQ(actual, Records(expected));
}

// The refused answers 4 and x show up on the screen as a doubled PARAMETERS_Q and FROM_METRIC_Q.
// The listing has no trace of them, just the accepted 2 and n.
TEST(SpecificationDialogue, DichotomousPassWithRepeatedQuestionsAndWideExamineeCount) {
    // Lower-case answers throughout; a parameter count of 4 and a metric answer
    // x repeat their questions alone.
    DialogueRun d = RunDialogue({"LINKING FORM A TO FORM B", "15", "d", "4", "2", "from.par", "(8X,2F8.3)", "40",
                                 "x", "n", "to.par", "(8X,2F8.3)", "35", "l", "out.par", "y", "thetas.dat",
                                 "(F8.3)", "12000", "thetas.out", "y"});
    // False means EnterSpecifications returned by itself, with an answer available for each
    // question it asked. Otherwise the captured error text is printed with the failure.
    EXPECT_FALSE(d.run.runEnded) << d.run.errors;
    ExpectRecords(d.run.screen,
                  Join({TITLE_Q, POINTS_Q, MODEL_Q, PARAMETERS_Q, PARAMETERS_Q, FROM_FILE_Q, FROM_FORMAT_Q,
                        FROM_ITEMS_Q, FROM_METRIC_Q, FROM_METRIC_Q, TO_FILE_Q, TO_FORMAT_Q, TO_ITEMS_Q,
                        TO_METRIC_Q, OUTPUT_FILE_Q, THETAS_Q, THETA_FILE_Q, THETA_FORMAT_Q, EXAMINEES_Q,
                        THETA_OUTPUT_Q, CONFIRM_Q}));
    // Counts stand right-justified in five columns: 15 has three blanks before it. The 12000
    // examinees take twelve columns, seven blanks and five digits, while the 500 of the graded
    // test fit the usual five. The metric of the transformed parameters follows the TO answer,
    // here l, and not the FROM answer n. Logistic is spread over two records, normal is written in
    // one.
    ExpectRecords(d.run.listing, {F64("LINKING FORM A TO FORM B"),
                                  " NUMBER OF ABILITY SCALE POINTS=   15",
                                  " DICHOTOMOUS RESPONSE MODEL",
                                  " ICC MODEL HAS    2 PARAMETERS",
                                  "",
                                  " FROM METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("from.par"),
                                  " FILE FORMAT IS " + F64("(8X,2F8.3)"),
                                  " NUMBER OF ITEMS IN \"FROM\" TEST IS   40",
                                  " FROM TEST IS IN NORMAL OGIVE METRIC",
                                  "",
                                  " TO METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("to.par"),
                                  " FILE FORMAT IS " + F64("(8X,2F8.3)"),
                                  " NUMBER OF ITEMS IN \"TO\" TEST IS   35",
                                  " TO TEST IS IN LOGISTIC OGIVE METRIC",
                                  "",
                                  " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
                                  F64("out.par"),
                                  "",
                                  " TRANSFORMED PARAMETERS WILL BE IN",
                                  "   LOGISTIC OGIVE METRIC",
                                  "",
                                  " NAME OF \"FROM\" THETA FILE IS ",
                                  F64("thetas.dat"),
                                  " FILE FORMAT IS " + F64("(F8.3)"),
                                  " NUMBER OF EXAMINEES IN \"FROM\" THETA FILE IS       12000",
                                  "",
                                  " NAME OF FILE FOR TRANSFORMED THETAS IS ",
                                  F64("thetas.out")});
    // Letters typed in lower case are stored as capitals: d, n and l arrive as D, N and L.
    const RunSpecification& spec = d.state->spec;
    EXPECT_EQ(spec.responseModel, 'D');
    EXPECT_EQ(spec.iccParameterCount, 2);
    // No question asks for this count, nor for the listing unit checked below; both must be in
    // place when the dialogue returns.
    EXPECT_EQ(spec.currentCategoryCount, 2);
    EXPECT_EQ(spec.fromMetric, 'N');
    EXPECT_EQ(spec.toMetric, 'L');
    EXPECT_EQ(spec.fromItemCount, 40);
    EXPECT_EQ(spec.toItemCount, 35);
    EXPECT_TRUE(spec.transformThetas);
    EXPECT_EQ(spec.examineeCount, 12000);
    EXPECT_EQ(spec.listingUnit, LISTING_UNIT);
}

// Runs at the upper limits: 99 scale points and 100 items per test are accepted here, while the
// restart test has 100 points and 101 items refused. The answers are capitals throughout, against
// the lower case of the dichotomous pass.
TEST(SpecificationDialogue, GradedPassAsksNoParameterCountNorFileForms) {
    DialogueRun d = RunDialogue({"GRADED RUN", "99", "G", "gfrom.par", "(8X,5F8.3)", "100", "L", "gto.par",
                                 "(8X,5F8.3)", "100", "N", "gout.par", "Y", "th.dat", "(F8.3)", "500", "th.out",
                                 "Y"});
    EXPECT_FALSE(d.run.runEnded) << d.run.errors;
    ExpectRecords(d.run.screen,
                  Join({TITLE_Q, POINTS_Q, MODEL_Q, FROM_FILE_Q, FROM_FORMAT_Q, FROM_ITEMS_Q, FROM_METRIC_Q,
                        TO_FILE_Q, TO_FORMAT_Q, TO_ITEMS_Q, TO_METRIC_Q, OUTPUT_FILE_Q, THETAS_Q, THETA_FILE_Q,
                        THETA_FORMAT_Q, EXAMINEES_Q, THETA_OUTPUT_Q, CONFIRM_Q}));
    // The empty record that follows the parameter count in the dichotomous listing is absent,
    // because the graded model has no such count to list.
    ExpectRecords(d.run.listing, {F64("GRADED RUN"),
                                  " NUMBER OF ABILITY SCALE POINTS=   99",
                                  " GRADED RESPONSE MODEL",
                                  " FROM METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("gfrom.par"),
                                  " FILE FORMAT IS " + F64("(8X,5F8.3)"),
                                  " NUMBER OF ITEMS IN \"FROM\" TEST IS  100",
                                  " FROM TEST IS IN LOGISTIC OGIVE METRIC",
                                  "",
                                  " TO METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("gto.par"),
                                  " FILE FORMAT IS " + F64("(8X,5F8.3)"),
                                  " NUMBER OF ITEMS IN \"TO\" TEST IS  100",
                                  " TO TEST IS IN NORMAL OGIVE METRIC",
                                  "",
                                  " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
                                  F64("gout.par"),
                                  "",
                                  " TRANSFORMED PARAMETERS WILL BE IN NORMAL OGIVE METRIC",
                                  "",
                                  " NAME OF \"FROM\" THETA FILE IS ",
                                  F64("th.dat"),
                                  " FILE FORMAT IS " + F64("(F8.3)"),
                                  " NUMBER OF EXAMINEES IN \"FROM\" THETA FILE IS  500",
                                  "",
                                  " NAME OF FILE FOR TRANSFORMED THETAS IS ",
                                  F64("th.out")});

    // 99 points from -4.0, each the one before plus 8/98 in single precision.
    const AbilityGrid& grid = d.state->grid;
    // 99 points leave 98 gaps over the 8 units from -4 to 4, about 0.0816 each. The quotient is
    // taken in float so that it rounds as the grid's own step does.
    const float spacing = 8.0f / 98.0f;
    EXPECT_EQ(grid.point[0], -4.0f);
    // One addition can be compared exactly. The last point comes after 98 additions whose rounding
    // errors pile up, hence the tolerance there.
    EXPECT_EQ(grid.point[1], -4.0f + spacing);
    EXPECT_NEAR(grid.point[98], 4.0f, 1.0e-4f);
    // Index 98 holds the last of the 99 points, so the entry after it must still be zero.
    EXPECT_EQ(grid.point[99], 0.0f);
}

// One scale point is the lowest count accepted, and a spacing of 8/(N-1) has no value for it, so
// the grid must manage without a step.
TEST(SpecificationDialogue, NominalPassAsksFileFormsAndNoMetric) {
    DialogueRun d = RunDialogue({"NOMINAL RUN", "1", "n", "nfrom.par", "g", "(10F8.3)", "20", "nto.par", "m",
                                 "(10F8.3)", "20", "nout.par", "n", "y"});
    EXPECT_FALSE(d.run.runEnded) << d.run.errors;
    ExpectRecords(d.run.screen, Join({TITLE_Q, POINTS_Q, MODEL_Q, FROM_FILE_Q, FROM_FORM_Q, FROM_FORMAT_Q,
                                      FROM_ITEMS_Q, TO_FILE_Q, TO_FORM_Q, TO_FORMAT_Q, TO_ITEMS_Q, OUTPUT_FILE_Q,
                                      THETAS_Q, CONFIRM_Q}));
    // The FROM form record starts without a blank and its TO counterpart with one; both are
    // expected exactly so. Answer g is listed as TOLVAR and m as MULTILOG. With thetas declined,
    // the listing stops after the metric.
    ExpectRecords(d.run.listing, {F64("NOMINAL RUN"),
                                  " NUMBER OF ABILITY SCALE POINTS=    1",
                                  " NOMINAL RESPONSE MODEL",
                                  " FROM METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("nfrom.par"),
                                  "FROM FILE IS IN TOLVAR FORM",
                                  " FILE FORMAT IS " + F64("(10F8.3)"),
                                  " NUMBER OF ITEMS IN \"FROM\" TEST IS   20",
                                  " FROM TEST IS IN LOGISTIC OGIVE METRIC",
                                  "",
                                  " TO METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("nto.par"),
                                  " TO FILE IS IN MULTILOG FORM",
                                  " FILE FORMAT IS " + F64("(10F8.3)"),
                                  " NUMBER OF ITEMS IN \"TO\" TEST IS   20",
                                  " TO TEST IS IN LOGISTIC OGIVE METRIC",
                                  "",
                                  " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
                                  F64("nout.par"),
                                  "",
                                  " TRANSFORMED PARAMETERS WILL BE IN",
                                  "   LOGISTIC OGIVE METRIC"});
    const RunSpecification& spec = d.state->spec;
    EXPECT_EQ(spec.fromFileForm, 'G');
    EXPECT_EQ(spec.toFileForm, 'M');
    // Neither metric was asked for; the nominal model fixes both as logistic, and the listing says
    // so for each test.
    EXPECT_EQ(spec.fromMetric, 'L');
    EXPECT_EQ(spec.toMetric, 'L');
    EXPECT_FALSE(spec.transformThetas);
    // One point: -4.0 alone.
    EXPECT_EQ(d.state->grid.point[0], -4.0f);
    // Still zero, so no second point was written.
    EXPECT_EQ(d.state->grid.point[1], 0.0f);
}

// Six passes in one run, each begun by its title. Refusals come at the number of points, at either
// item count and at the confirmation, and all of them lead back to the title question.
TEST(SpecificationDialogue, RestartsAtTitleAndEchoesOnlyTheConfirmedPass) {
    const Lines fromAnswers = {"f.par", "(2F8.3)"};
    const Lines toAnswers = {"t.par", "(2F8.3)"};
    // The answers form one continuous stream. If a pass took one more or one fewer than planned,
    // each later answer would land on the wrong question, so a change to the questions means
    // recounting every pass here.
    DialogueRun d = RunDialogue(Join({
        {"PASS 1", "100"},                                               // N of 100: no message
        {"PASS 2", "5", "D", "3"}, fromAnswers, {"101"},                  // too many FROM items
        {"PASS 3", "3", "D", "1"}, fromAnswers, {"10", "L"}, toAnswers,   // rejected confirmation
        {"10", "L", "o.par", "N", "N"},
        {"PASS 4", "3", "D", "1"}, fromAnswers, {"10", "L"}, toAnswers, {"0"},  // no TO items
        {"PASS 5", "0"},                                                 // N below 1: no message
        {"PASS 6", "3", "X", "1"}, fromAnswers, {"10", "L"}, toAnswers, {"12", "N", "o.par", "", "y"},
    }));
    EXPECT_FALSE(d.run.runEnded) << d.run.errors;
    // The questions from the FROM file name to the confirmation, without the theta files. Passes 3
    // and 6 both run through them, one to be rejected and the other accepted.
    const Lines toTheEnd = Join({FROM_FILE_Q, FROM_FORMAT_Q, FROM_ITEMS_Q, FROM_METRIC_Q, TO_FILE_Q, TO_FORMAT_Q,
                                 TO_ITEMS_Q, TO_METRIC_Q, OUTPUT_FILE_Q, THETAS_Q, CONFIRM_Q});
    // A refused number of points goes back to the title silently, as in passes 1 and 5. A refused
    // item count first prints a message with the count in five columns.
    ExpectRecords(d.run.screen,
                  Join({TITLE_Q, POINTS_Q,
                        TITLE_Q, POINTS_Q, MODEL_Q, PARAMETERS_Q, FROM_FILE_Q, FROM_FORMAT_Q, FROM_ITEMS_Q,
                        {" N ITEMS  101 TOO LARGE"},
                        TITLE_Q, POINTS_Q, MODEL_Q, PARAMETERS_Q, toTheEnd,
                        TITLE_Q, POINTS_Q, MODEL_Q, PARAMETERS_Q, FROM_FILE_Q, FROM_FORMAT_Q, FROM_ITEMS_Q,
                        FROM_METRIC_Q, TO_FILE_Q, TO_FORMAT_Q, TO_ITEMS_Q, {" N ITEMS    0 TOO SMALL"},
                        TITLE_Q, POINTS_Q,
                        TITLE_Q, POINTS_Q, MODEL_Q, PARAMETERS_Q, toTheEnd}));
    // Pass 3 also reached the confirmation with 3 points and 1 parameter, so the title, the 12 TO
    // items and the normal metric are what identify this listing as that of pass 6.
    ExpectRecords(d.run.listing, {F64("PASS 6"),
                                  " NUMBER OF ABILITY SCALE POINTS=    3",
                                  " DICHOTOMOUS RESPONSE MODEL",
                                  " ICC MODEL HAS    1 PARAMETERS",
                                  "",
                                  " FROM METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("f.par"),
                                  " FILE FORMAT IS " + F64("(2F8.3)"),
                                  " NUMBER OF ITEMS IN \"FROM\" TEST IS   10",
                                  " FROM TEST IS IN LOGISTIC OGIVE METRIC",
                                  "",
                                  " TO METRIC ITEM PARAMETER FILE NAME IS ",
                                  F64("t.par"),
                                  " FILE FORMAT IS " + F64("(2F8.3)"),
                                  " NUMBER OF ITEMS IN \"TO\" TEST IS   12",
                                  " TO TEST IS IN NORMAL OGIVE METRIC",
                                  "",
                                  " TRANSFORMED ITEM PARAMETER FILE NAME IS ",
                                  F64("o.par"),
                                  "",
                                  " TRANSFORMED PARAMETERS WILL BE IN NORMAL OGIVE METRIC"});
    // A model letter other than G or N is kept as typed and means dichotomous.
    EXPECT_EQ(d.state->spec.responseModel, 'X');
    // The grid of the last pass (3 points), not of the 5-point pass before it.
    EXPECT_EQ(d.state->grid.point[0], -4.0f);
    // Three points are 8/2 = 4 apart, giving -4, 0 and 4 without rounding. Five points would be 2
    // apart and put -2 here and 0 in the next entry.
    EXPECT_EQ(d.state->grid.point[1], 0.0f);
    EXPECT_EQ(d.state->grid.point[2], 4.0f);
}

// The script stops after the model letter, so the read for the parameter count is the one that
// finds no more input.
TEST(SpecificationDialogue, EndOfKeyboardInputEndsTheRunWithNothingListed) {
    DialogueRun d = RunDialogue({"TITLE", "15", "D"});
    EXPECT_TRUE(d.run.runEnded);
    EXPECT_NE(d.run.exitStatus, 0);
    // Searched for as a part of the error text, so other output around the message does not
    // matter.
    EXPECT_NE(d.run.errors.find("severe (24): end-of-file during read, unit 5, file CONIN$"), std::string::npos)
        << d.run.errors;
    // The echo is written after the confirmation, so even the title already typed must not appear.
    EXPECT_EQ(d.run.listing, "");
}

}  // namespace
