// The dialogue of the run's specifications: one procedure per question, the pass that asks
// them in order and ends early on a refused count, and the loop of passes that
// ends with the user's confirmation and the echo in the listing.
#include <string_view>

#include "dialogue/dialogue.h"
#include "dialogue/echo.h"
#include "recordio/record_format.h"

namespace {

constinit const Layout TITLE_QUESTION{"(' TYPE A TITLE FOR THE COMPUTER RUN  ')"};
constinit const Layout POINT_COUNT_QUESTION{"(' ENTER NUMBER OF ABILITY SCALE POINTS N= ')"};
constinit const Layout RESPONSE_MODEL_QUESTION{"(' RESPONSE MODE DICHOTOMOUS, GRADED OR NOMINAL? D/G/N')"};
constinit const Layout PARAMETER_COUNT_QUESTION{"(' ENTER NUMBER OF PARAMETERS IN ICC MODEL 1,2,3:   ')"};
constinit const Layout FROM_FILE_NAME_QUESTION{
    R"((/,' ENTER NAME OF "FROM METRIC" ITEM PARAMETER FILE ',/))"};
constinit const Layout FROM_FILE_FORM_QUESTION{R"((' IS "FROM" FILE IN TOLVAR OR MULTILOG FORM G/M '))"};
constinit const Layout FROM_FORMAT_QUESTION{R"(('  ENTER FORMAT OF "FROM METRIC FILE" ',/))"};
constinit const Layout FROM_ITEM_COUNT_QUESTION{R"((' ENTER NUMBER OF ITEMS IN "FROM" TEST  '))"};
constinit const Layout FROM_METRIC_QUESTION{"(' IS FROM METRIC LOGISTIC OR NORMAL? L/N  ')"};
constinit const Layout TO_FILE_NAME_QUESTION{R"((/,' ENTER NAME OF "TO METRIC" ITEM PARAMETER FILE ',/))"};
constinit const Layout TO_FILE_FORM_QUESTION{R"((' IS "TO" FILE IN TOLVAR OR MULTILOG FORM G/M '))"};
constinit const Layout TO_FORMAT_QUESTION{R"((' ENTER FORMAT OF "TO METRIC FILE" ',/))"};
constinit const Layout TO_ITEM_COUNT_QUESTION{R"((' ENTER NUMBER OF ITEMS IN "TO" TEST '))"};
constinit const Layout TO_METRIC_QUESTION{"(' IS TO METRIC LOGISTIC OR NORMAL? L/N  ')"};
constinit const Layout TRANSFORMED_ITEM_FILE_QUESTION{
    "(' ENTER NAME OF FILE TO STORE TRANSFORMED ITEM PARAMETERS',/)"};
constinit const Layout TRANSFORM_THETAS_QUESTION{"(' TRANSFORM THETAS? Y/N  ')"};
constinit const Layout THETA_FILE_QUESTION{R"((' ENTER NAME OF "FROM" THETA FILE  ',/))"};
constinit const Layout THETA_FORMAT_QUESTION{R"((' ENTER FORMAT OF "FROM" THETA FILE ',/))"};
constinit const Layout EXAMINEE_COUNT_QUESTION{"(' ENTER NUMBER OF EXAMINEES   ')"};
constinit const Layout TRANSFORMED_THETA_FILE_QUESTION{"(' ENTER NAME OF FILE FOR TRANSFORMED THETAS ',/)"};
constinit const Layout CONFIRMATION_QUESTION{"(' ARE THESE SPECIFICATIONS OK? Y/N  ')"};

constinit const Layout TEXT_ANSWER{"(A)"};
constinit const Layout LETTER_ANSWER{"(A1)"};
constinit const Layout COUNT_ANSWER{"(I4)"};
constinit const Layout POINT_COUNT_ANSWER{"(I5)"};
// Wide enough for any 32-bit count, so no digit of a large count is dropped.
constinit const Layout EXAMINEE_COUNT_ANSWER{"(I11)"};

constinit const Layout ITEM_COUNT_TOO_LARGE{"(' N ITEMS ',I4,' TOO LARGE')"};
constinit const Layout ITEM_COUNT_TOO_SMALL{"(' N ITEMS ',I4,' TOO SMALL')"};

// The ability grid runs from -4.0 over a width of 8.0, to +4.0 up to rounding.
constexpr float GRID_LOWEST_POINT = -4.0f;
constexpr float GRID_WIDTH = 8.0f;

// letter folded to upper case when it is the lower-case form of one of the
// upper-case letters in folded; any other letter comes back as typed.
char FoldLetter(char letter, std::string_view folded) {
    for (char upper : folded) {
        if (letter == static_cast<char>(upper - 'A' + 'a')) {
            return upper;
        }
    }
    return letter;
}

char AskLetter(const RecordFormat& question) {
    char letter = ' ';
    FormattedWrite(SCREEN_UNIT, question, {});
    FormattedRead(KEYBOARD_UNIT, LETTER_ANSWER, {Text(&letter, 1)});
    return letter;
}

// Questions 1, 5, 7, 10, 12, 15, 17, 18 and 20: a text of 64 characters,
// stored as typed.
void AskText(const RecordFormat& question, TextField& answer) {
    FormattedWrite(SCREEN_UNIT, question, {});
    FormattedRead(KEYBOARD_UNIT, TEXT_ANSWER, {Text(answer)});
}

// Question 2: N. False, without a message, when N is below 1 or above
// MAX_POINTS: the pass ends.
bool AskPointCount(RunSpecification& spec) {
    FormattedWrite(SCREEN_UNIT, POINT_COUNT_QUESTION, {});
    FormattedRead(KEYBOARD_UNIT, POINT_COUNT_ANSWER, {Int(spec.pointCount)});
    return spec.pointCount >= 1 && spec.pointCount <= MAX_POINTS;
}

// The pointCount ability points: -4.0, then each point the one before plus the
// spacing, added up in single precision. One point is -4.0 alone.
void BuildAbilityGrid(std::int32_t pointCount, AbilityGrid& grid) {
    grid.point[0] = GRID_LOWEST_POINT;
    if (pointCount < 2) {
        return;
    }
    const float spacing = GRID_WIDTH / static_cast<float>(pointCount - 1);
    for (std::int32_t i = 1; i < pointCount; ++i) {
        grid.point[i] = grid.point[i - 1] + spacing;
    }
}

// Question 3: the response model; d, g and n are folded, any other letter is
// kept as typed and means the dichotomous model.
void AskResponseModel(RunSpecification& spec) {
    spec.responseModel = FoldLetter(AskLetter(RESPONSE_MODEL_QUESTION), "DGN");
}

bool IsDichotomous(char responseModel) { return responseModel != 'G' && responseModel != 'N'; }

// Question 4, dichotomous model only: asked until the count is 1, 2 or 3; every
// dichotomous item has 2 categories.
void AskParameterCount(RunSpecification& spec) {
    do {
        FormattedWrite(SCREEN_UNIT, PARAMETER_COUNT_QUESTION, {});
        FormattedRead(KEYBOARD_UNIT, COUNT_ANSWER, {Int(spec.iccParameterCount)});
    } while (spec.iccParameterCount < 1 || spec.iccParameterCount > 3);
    spec.currentCategoryCount = 2;
}

// Questions 6 and 11, nominal model only: g and m folded; G is the TOLVAR form,
// any other answer the MULTILOG form.
char AskFileForm(const RecordFormat& question) { return FoldLetter(AskLetter(question), "GM"); }

// Questions 8 and 13: a test's item count. False when it is outside 1 to
// MAX_ITEMS, after saying so on the console: the pass ends.
bool AskItemCount(const RecordFormat& question, std::int32_t& itemCount) {
    FormattedWrite(SCREEN_UNIT, question, {});
    FormattedRead(KEYBOARD_UNIT, COUNT_ANSWER, {Int(itemCount)});
    if (itemCount > MAX_ITEMS) {
        FormattedWrite(SCREEN_UNIT, ITEM_COUNT_TOO_LARGE, {Int(itemCount)});
        return false;
    }
    if (itemCount < 1) {
        FormattedWrite(SCREEN_UNIT, ITEM_COUNT_TOO_SMALL, {Int(itemCount)});
        return false;
    }
    return true;
}

// Questions 9 and 14: asked until the answer is L or N, either case.
char AskMetric(const RecordFormat& question) {
    char metric = ' ';
    do {
        metric = FoldLetter(AskLetter(question), "LN");
    } while (metric != 'L' && metric != 'N');
    return metric;
}

// Question 16, read under A into one character: Y or y asks for the ability
// files.
void AskTransformThetas(RunSpecification& spec) {
    char answer = ' ';
    FormattedWrite(SCREEN_UNIT, TRANSFORM_THETAS_QUESTION, {});
    FormattedRead(KEYBOARD_UNIT, TEXT_ANSWER, {Text(&answer, 1)});
    spec.transformThetas = answer == 'Y' || answer == 'y';
}

// Question 19: the number of ability records, stored as typed.
void AskExamineeCount(RunSpecification& spec) {
    FormattedWrite(SCREEN_UNIT, EXAMINEE_COUNT_QUESTION, {});
    FormattedRead(KEYBOARD_UNIT, EXAMINEE_COUNT_ANSWER, {Int(spec.examineeCount)});
}

// Question 21: Y or y confirms.
bool AskConfirmation() {
    const char answer = AskLetter(CONFIRMATION_QUESTION);
    return answer == 'Y' || answer == 'y';
}

// One pass of the dialogue, questions 1 to 21 as they apply to the chosen model.
// False when the pass ended on a refused count or the user did not confirm: the
// dialogue then starts again at the title question.
bool AskSpecifications(RunState& state) {
    RunSpecification& spec = state.spec;
    AskText(TITLE_QUESTION, spec.title);
    if (!AskPointCount(spec)) {
        return false;
    }
    BuildAbilityGrid(spec.pointCount, state.grid);
    AskResponseModel(spec);
    const bool nominal = spec.responseModel == 'N';
    if (IsDichotomous(spec.responseModel)) {
        AskParameterCount(spec);
    }

    AskText(FROM_FILE_NAME_QUESTION, spec.fromFileName);
    if (nominal) {
        spec.fromFileForm = AskFileForm(FROM_FILE_FORM_QUESTION);
    }
    AskText(FROM_FORMAT_QUESTION, spec.fromFormat);
    if (!AskItemCount(FROM_ITEM_COUNT_QUESTION, spec.fromItemCount)) {
        return false;
    }
    // The nominal model is always in the logistic metric.
    spec.fromMetric = nominal ? 'L' : AskMetric(FROM_METRIC_QUESTION);

    AskText(TO_FILE_NAME_QUESTION, spec.toFileName);
    if (nominal) {
        spec.toFileForm = AskFileForm(TO_FILE_FORM_QUESTION);
    }
    AskText(TO_FORMAT_QUESTION, spec.toFormat);
    if (!AskItemCount(TO_ITEM_COUNT_QUESTION, spec.toItemCount)) {
        return false;
    }
    spec.toMetric = nominal ? 'L' : AskMetric(TO_METRIC_QUESTION);

    AskText(TRANSFORMED_ITEM_FILE_QUESTION, spec.transformedItemFileName);
    AskTransformThetas(spec);
    if (spec.transformThetas) {
        AskText(THETA_FILE_QUESTION, spec.thetaFileName);
        AskText(THETA_FORMAT_QUESTION, spec.thetaFormat);
        AskExamineeCount(spec);
        AskText(TRANSFORMED_THETA_FILE_QUESTION, spec.transformedThetaFileName);
    }
    return AskConfirmation();
}

}  // namespace

// Asks passes of questions until one is confirmed, then points listingUnit at the
// listing and writes the echo of the confirmed answers, the listing's first
// records. Ends the run (failure stop) at the end of the keyboard input or on an
// answer that cannot be read under its layout.
void EnterSpecifications(RunState& state) {
    while (!AskSpecifications(state)) {
    }
    // The driver has connected the listing to this file already and nothing has
    // been written to it, so connecting again leaves it as it is.
    state.spec.listingUnit = LISTING_UNIT;
    ConnectUnit(LISTING_UNIT, "KOV.LIS", UnitMode::WriteExclusive);
    WriteSpecificationEcho(state.spec);
}
