// Input editing of single fields: blank mode, pad mode, comma-ended fields, the
// implied point, the scale factor, exponents, exact conversion and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "recordio/edit.h"
#include "recordio/record_format.h"
#include "recordio/record_test_support.h"

namespace {

// Builds one format item by hand, so a test can call EditInputField without parsing a format
// first. The digits default to 0 because the Integer and Text tests have no use for them.
FormatItem Descriptor(FormatItemKind kind, std::int32_t width, std::int32_t digits = 0) {
    FormatItem item;
    item.kind = kind;
    item.width = width;
    item.digits = digits;
    return item;
}

// Sets up a read statement just before its first field: the record is loaded and the column is
// left at its starting value. Later checks expect the column to equal the first field's width, so
// it has to start at 0. Unit 12 is the number that the expected failure messages carry.
EditState Statement(const std::string& record, bool blankZero = false, std::int32_t scale = 0) {
    EditState state;
    state.record = record;
    state.blankZero = blankZero;
    state.scale = scale;
    state.unit = 12;
    return state;
}

// The brackets make leading and trailing blanks visible in traces and failed comparisons.
std::string Shown(const std::string& text) { return "[" + text + "]"; }

// The error stream of a field read that must end the run with a failure.
std::string FailureOf(const FormatItem& descriptor, const std::string& record, const ItemRef& item,
                      bool blankZero = false) {
    EditState state = Statement(record, blankZero);
    // The failing read ends the run, so it has to happen inside RunUntilEnd, which hands back the
    // status and the error text for checking.
    const recordtest::Ending ending = recordtest::RunUntilEnd([&] { EditInputField(descriptor, state, item, 0); });
    // A read that succeeds by mistake yields a text such as "status 0", which cannot begin with an
    // expected message, so the caller's check fails and shows why.
    return ending.status > 0 ? ending.errors : "status " + std::to_string(ending.status);
}

struct IntegerCase {
    std::string record;
    bool blankZero;
    std::int32_t width;
    std::int32_t expected;
};

TEST(EditInput, IntegerFieldsUnderBlankAndPadModes) {
    // Under BZ " 1 2 " is read as 1, 0, 2, 0 after its leading blank, hence 1020. The minimum
    // integer has a magnitude one above the maximum, so the range check must take the sign into
    // account. The row with 20 digits shows that leading zeros do not count towards overflow.
    const std::vector<IntegerCase> cases = {
        {"12", false, 5, 12},          // a short line is padded with blanks
        {"", false, 5, 0},             // an empty line reads as zero
        {" 1 2 ", false, 5, 12},       // blanks ignored
        {" 1 2 ", true, 5, 1020},      // blanks after the first non-blank are zeros
        {"     ", true, 5, 0},         // all blank is zero under either mode
        {"12", true, 5, 12000},        // the padding is blanks like any other
        {"- 5", false, 3, -5},
        {"+7", false, 2, 7},
        {"-0", false, 2, 0},
        {"123456", false, 3, 123},     // the field ends after its width
        {"2147483647", false, 10, 2147483647},
        {"-2147483648", false, 11, std::numeric_limits<std::int32_t>::min()},
        {"00000000000000000042", false, 20, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.record) + (c.blankZero ? " BZ" : " BN") + " I" + std::to_string(c.width));
        EditState state = Statement(c.record, c.blankZero);
        // No row expects -99, so a call that leaves the item unset is caught.
        std::int32_t value = -99;
        EditInputField(Descriptor(FormatItemKind::Integer, c.width), state, Int(value), 0);
        EXPECT_EQ(value, c.expected);
        // The column moves by the whole width even when the record is shorter: the empty record
        // under I5 still ends at column 5.
        EXPECT_EQ(state.column, c.width);
    }
}

struct RealCase {
    std::string record;
    FormatItemKind kind;
    std::int32_t width;
    std::int32_t digits;
    bool blankZero;
    std::int32_t scale;
    float expected;
};

// Short names keep the table rows on one line. The exponent letter in the data need not match the
// descriptor: the tables read "1.5d+2" under E and "1.5e-2" under G.
constexpr auto F = FormatItemKind::Fixed;
constexpr auto E = FormatItemKind::Exponent;
constexpr auto D = FormatItemKind::DoubleExponent;
constexpr auto G = FormatItemKind::General;

// Runs each row as the first field of a fresh statement, so no column or blank mode carries over
// from the row before.
void ExpectReals(const std::vector<RealCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.record) + " width " + std::to_string(c.width) + "." + std::to_string(c.digits) +
                     (c.blankZero ? " BZ" : " BN") + " scale " + std::to_string(c.scale));
        EditState state = Statement(c.record, c.blankZero, c.scale);
        float value = -99.0f;
        EditInputField(Descriptor(c.kind, c.width, c.digits), state, Real(value), 0);
        // The comparison is exact, without a tolerance, so each expected literal must itself be
        // the nearest float. It cannot tell -0.0 from 0.0, which is why the sign of a tiny
        // negative value has a test of its own.
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(state.column, c.width);
    }
}

TEST(EditInput, RealFieldsWithImpliedPointAndExponents) {
    // The implied point is placed before the exponent is applied. For "15E1" with d = 2 the digits
    // give 0.15, and the exponent makes it 1.5. For "-25-1" with d = 1 they give -2.5, and the
    // bare exponent -1 makes it -0.25.
    ExpectReals({
        {"125", F, 5, 2, false, 0, 1.25f},            // the last d digits are the fraction
        {"1.5", F, 5, 2, false, 0, 1.5f},             // a point overrides d
        {"-1.5E-1", F, 7, 2, false, 0, -0.15f},
        {"375", F, 3, 1, false, 0, 37.5f},
        {"5", F, 5, 3, false, 0, 0.005f},             // fewer digits than d
        {"  125", F, 5, 2, false, 0, 1.25f},
        {"125  ", F, 5, 2, true, 0, 125.0f},          // 12500 with two fraction digits
        {"", F, 8, 3, false, 0, 0.0f},
        {"-.5", F, 3, 0, false, 0, -0.5f},
        {"7.", F, 2, 0, false, 0, 7.0f},
        {"1.5D2", D, 8, 1, false, 0, 150.0f},
        {"1.5d+2", E, 8, 1, false, 0, 150.0f},
        {"1.5e-2", G, 8, 1, false, 0, 0.015f},
        {"15E1", F, 8, 2, false, 0, 1.5f},            // implied point, then the exponent
        {"1.5+2", F, 5, 1, false, 0, 150.0f},         // a bare signed exponent
        {"1.5-2", E, 5, 1, false, 0, 0.015f},
        {"-25-1", F, 5, 1, false, 0, -0.25f},
        {"1.5E 2", F, 6, 1, false, 0, 150.0f},        // blanks ignored in the exponent too
        {"1.5E2 ", E, 6, 1, true, 0, 1.5e20f},        // and read as zeros there under BZ
        {"3 3. 3E-1 ", E, 10, 1, false, 0, 3.33f},    // 33.3E-1
        {"3 3. 3E-1 ", E, 10, 1, true, 0, 3.0303e-8f},  // 303.03E-10
    });
}

TEST(EditInput, ScaleFactorOnlyWithoutExponent) {
    // Without an exponent the value is divided by ten to the power of the scale factor: "125" with
    // d = 2 is 1.25, and scale 2 makes it 0.0125. An exponent in the field switches the scale
    // factor off, and the bare form counts as one too, so "1.5-1" stays 0.15 under scale -3.
    ExpectReals({
        {"1.5", F, 6, 2, false, 2, 0.015f},
        {"1.5", F, 6, 2, false, -1, 15.0f},
        {"125", F, 5, 2, false, 2, 0.0125f},
        {"1.5E1", F, 6, 2, false, 2, 15.0f},
        {"1.5-1", F, 6, 2, false, -3, 0.15f},
    });
}

TEST(EditInput, RealIsTheNearestFloatToTheDecimalText) {
    const float infinity = std::numeric_limits<float>::infinity();
    // The largest float is about 3.40282347E38, and the halfway point above it lies between
    // 3.40282356E38 and 3.40282357E38, so those two rows fall on either side. At the lower end,
    // half the smallest denormal is just over 7E-46, so 7E-46 gives zero and 8E-46 does not. Reals
    // out of range become infinity or zero instead of ending the run, even when the exponent
    // itself is too large for 32 bits.
    ExpectReals({
        {"0.1", F, 10, 0, false, 0, 0.1f},
        {"1", F, 3, 1, false, 0, 0.1f},
        {"16777217", F, 10, 0, false, 0, 16777216.0f},       // a tie, to even
        {"167772170", F, 9, 1, false, 0, 16777216.0f},
        {"16777219", F, 10, 0, false, 0, 16777220.0f},
        // Just above the midpoint between 1 and the next float: rounding through
        // double would land on the midpoint and then go down to 1.
        {"1.000000059604644775390625001", F, 29, 0, false, 0, 1.00000012f},
        {"3.4028235E38", E, 15, 0, false, 0, std::numeric_limits<float>::max()},
        {"3.40282356E38", E, 15, 0, false, 0, std::numeric_limits<float>::max()},
        {"3.40282357E38", E, 15, 0, false, 0, infinity},
        {"1E39", E, 15, 0, false, 0, infinity},
        {"-34028236", E, 15, 0, false, -31, -infinity},     // beyond range by the scale factor
        {"1E999999999999999", E, 20, 0, false, 0, infinity},
        {"1.17549435E-38", E, 15, 0, false, 0, std::numeric_limits<float>::min()},
        {"1E-45", E, 15, 0, false, 0, std::numeric_limits<float>::denorm_min()},
        {"8E-46", E, 15, 0, false, 0, std::numeric_limits<float>::denorm_min()},
        {"7E-46", E, 15, 0, false, 0, 0.0f},
        {"1E-999999999999", E, 20, 0, false, 0, 0.0f},
        {"1", F, 64, 63, true, 0, 1.0f},                     // 1 and 63 zeros of padding, all fraction
        {"1", F, 64, 0, true, 0, infinity},                  // 1E63
    });
}

TEST(EditInput, TinyNegativeKeepsItsSign) {
    EditState state = Statement("-1E-50");
    float value = 1.0f;
    EditInputField(Descriptor(E, 10, 0), state, Real(value), 0);
    // This holds for -0.0 as well, so the sign bit needs the separate check below.
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(std::signbit(value));
}

TEST(EditInput, WideBlankZeroFieldBeyondTheRecord) {
    // One digit and two thousand million zeros of padding: infinity, quickly.
    EditState state = Statement("1", true);
    float value = 0.0f;
    // The width is close to the 32-bit limit of 2147483647, so column arithmetic has little room
    // to spare. The cost must not grow with the padding.
    EditInputField(Descriptor(F, 2000000000, 0), state, Real(value), 0);
    EXPECT_EQ(value, std::numeric_limits<float>::infinity());
    EXPECT_EQ(state.column, 2000000000);
}

TEST(EditInput, CommaEndsANumericField) {
    EditState state = Statement("1.0,2.0,3.0");
    float values[3] = {};
    const FormatItem f83 = Descriptor(F, 8, 3);
    EditInputField(f83, state, RealArray(values, 3), 0);
    // The comma is consumed with its field: three characters and the comma leave the column at 4,
    // not at 8. If the comma stayed behind, the next read would find an empty field.
    EXPECT_EQ(state.column, 4);
    EditInputField(f83, state, RealArray(values, 3), 1);
    EXPECT_EQ(state.column, 8);
    EditInputField(f83, state, RealArray(values, 3), 2);
    // No comma follows the last value, so the field takes its full width, from 8 to 16, although
    // the record has only 11 characters.
    EXPECT_EQ(state.column, 16);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(values[2], 3.0f);

    // A comma in the first column ends an empty field, which reads as zero. The next field then
    // starts right after the comma.
    EditState empty = Statement(",7");
    std::int32_t first = -1;
    std::int32_t second = -1;
    EditInputField(Descriptor(FormatItemKind::Integer, 5), empty, Int(first), 0);
    EditInputField(Descriptor(FormatItemKind::Integer, 5), empty, Int(second), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 7);
}

struct TextCase {
    std::string record;
    std::int32_t width;   // -1: A alone
    std::string expected;
    std::int32_t column;
};

TEST(EditInput, TextFields) {
    // For "ABCDEFGH" under A6 into four characters, the first two of the six are skipped and
    // "CDEF" is stored. For "AB" the field is padded to "AB" and four blanks before the rightmost
    // four are taken, so the letters are lost.
    const std::vector<TextCase> cases = {
        {"ABCDEFGH", 6, "CDEF", 6},      // w >= len: the rightmost len characters
        {"ABCDEFGH", 4, "ABCD", 4},
        {"ABCDEFGH", 2, "AB  ", 2},      // w < len: padded with blanks
        {"AB", 6, "    ", 6},           // beyond the record: blanks
        {"A,B,C", -1, "A,B,", 4},        // A alone takes len; a comma is data
        {"xy", -1, "xy  ", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.record) + " A" + std::to_string(c.width));
        EditState state = Statement(c.record);
        // The item is exactly four characters with no terminator, so the check builds its string
        // from an explicit length. The question marks reveal a position that was never written.
        char text[4] = {'?', '?', '?', '?'};
        EditInputField(Descriptor(FormatItemKind::Text, c.width), state, Text(text, 4), 0);
        EXPECT_EQ(Shown(std::string(text, 4)), Shown(c.expected));
        EXPECT_EQ(state.column, c.column);
    }
}

TEST(EditInput, TextArrayElementsAreSeparate) {
    EditState state = Statement("ABCDEF");
    // The two elements lie side by side without terminators, so one six-character string can check
    // both. An element written at the wrong offset or with a wrong length would show up in it.
    char texts[2][3] = {};
    const FormatItem a3 = Descriptor(FormatItemKind::Text, 3);
    EditInputField(a3, state, TextArray(&texts[0][0], 2, 3), 0);
    EditInputField(a3, state, TextArray(&texts[0][0], 2, 3), 1);
    EXPECT_EQ(std::string(&texts[0][0], 6), "ABCDEF");
}

// The item is given as a kind because an ItemRef needs a variable to refer to; the test creates
// that variable for each row.
struct FailureCase {
    std::string record;
    FormatItemKind kind;
    std::int32_t width;
    ItemKind item;
    bool blankZero;
    std::int32_t message;
};

TEST(EditInput, FieldFailuresEndTheRun) {
    // The rows for message 61 use the valid text "12", so the clash between descriptor and item is
    // the only cause of failure. An integer field rejects "1-2", although a real field takes a
    // bare signed exponent. In the row with blank zero, ten columns of padding turn 1 into
    // 10000000000, which exceeds 32 bits.
    const std::vector<FailureCase> cases = {
        {"12A", F, 5, ItemKind::Real, false, 64},
        {"1.2.3", F, 5, ItemKind::Real, false, 64},
        {"1.5", FormatItemKind::Integer, 5, ItemKind::Integer, false, 64},
        {"1E2", FormatItemKind::Integer, 5, ItemKind::Integer, false, 64},
        {"1-2", FormatItemKind::Integer, 5, ItemKind::Integer, false, 64},
        {"+-1", F, 5, ItemKind::Real, false, 64},
        {"E5", F, 5, ItemKind::Real, false, 64},
        {"1.5E", F, 5, ItemKind::Real, false, 64},
        {"1.5E+", F, 5, ItemKind::Real, false, 64},
        {"1.5E2.", F, 6, ItemKind::Real, false, 64},
        {"1.5+-2", F, 6, ItemKind::Real, false, 64},
        {"-", F, 5, ItemKind::Real, false, 64},
        {" . ", F, 5, ItemKind::Real, false, 64},
        {"-", FormatItemKind::Integer, 5, ItemKind::Integer, false, 64},
        {"2147483648", FormatItemKind::Integer, 10, ItemKind::Integer, false, 64},
        {"-2147483649", FormatItemKind::Integer, 11, ItemKind::Integer, false, 64},
        {"1", FormatItemKind::Integer, 11, ItemKind::Integer, true, 64},   // 10000000000
        {"1\t2", FormatItemKind::Integer, 5, ItemKind::Integer, false, 64},
        {"12", FormatItemKind::Integer, 5, ItemKind::Real, false, 61},
        {"12", F, 5, ItemKind::Integer, false, 61},
        {"12", E, 5, ItemKind::Integer, false, 61},
        {"12", D, 5, ItemKind::Integer, false, 61},
        {"12", G, 5, ItemKind::Integer, false, 61},
        {"12", FormatItemKind::Text, 5, ItemKind::Integer, false, 61},
        {"12", FormatItemKind::Text, 5, ItemKind::Real, false, 61},
        {"12", FormatItemKind::Integer, 5, ItemKind::Text, false, 61},
        {"12", F, 5, ItemKind::Text, false, 61},
    };
    const std::string mismatch = "severe (61): format/variable-type mismatch, unit 12, file ";
    const std::string conversion = "severe (64): input conversion error, unit 12, file ";
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.record) + " message " + std::to_string(c.message));
        std::int32_t integer = 0;
        float real = 0.0f;
        char text[4] = {};
        const ItemRef item = c.item == ItemKind::Integer ? Int(integer)
                             : c.item == ItemKind::Real  ? Real(real)
                                                         : Text(text, 4);
        const std::string errors = FailureOf(Descriptor(c.kind, c.width, 1), c.record, item, c.blankZero);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. Whatever follows "file " is left unchecked.
        EXPECT_EQ(errors.rfind(c.message == 61 ? mismatch : conversion, 0), 0u) << errors;
    }
}

}  // namespace
