// Reading whole statements from in-memory units: format control on input
// (reversion, groups, "/", positioning, modes), typed formats and their faults,
// and the end of input.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "recordio/record_format.h"
#include "recordio/record_test_support.h"
#include "support/process_run.h"

namespace {

// The unit the item files of a run are read on.
constexpr std::int32_t UNIT = 12;
// The memory units are connected under this name, and the expected failure messages end with it.
const std::string FILE_NAME = "/data/from.dat";

// A typed answer as the dialogue keeps it: 64 characters padded with blanks.
std::string Typed(const std::string& text) {
    // Text beyond 64 characters is cut off, so a format in these tests must fit within that
    // length.
    std::string field = text.substr(0, 64);
    field.resize(64, ' ');
    return field;
}

TEST(FormattedRead, CommaSeparatedValuesUnderRepeatedDescriptor) {
    ConnectMemoryUnit(UNIT, {"1.0,2.0,3.0"}, FILE_NAME);
    float values[3] = {};
    // Three full F8.3 fields would need 24 columns, but the record has 11. The commas end the
    // first two fields early.
    FormattedRead(UNIT, ParseLayout("(3F8.3)"), {RealArray(values, 3)});
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(values[2], 3.0f);
    DisconnectAllUnits();
}

TEST(FormattedRead, ReversionResumesAtTheLastGroupOnTheNextRecord) {
    // The first record splits into "1234", two fields of ten columns and "12". F4.2 puts two of
    // the four digits behind the point, giving 12.34, and "100" under E10.3 becomes 0.1 in the
    // second record.
    ConnectMemoryUnit(UNIT, {"1234   1.5E+00  -2.25E+112", "       100  2.5E-001 7", "99"}, FILE_NAME);
    float x = 0.0f;
    float y[2] = {};
    std::int32_t n = 0;
    float z[2] = {};
    std::int32_t m = 0;
    // After I2 the format is used up while values remain, so control returns to the group (2E10.3)
    // on a new record and runs on through I2 again. F4.2 stands before the group and is not
    // repeated.
    FormattedRead(UNIT, ParseLayout("(F4.2,(2E10.3),I2)"), {Real(x), RealArray(y, 2), Int(n), RealArray(z, 2), Int(m)});
    EXPECT_EQ(x, 12.34f);
    EXPECT_EQ(y[0], 1.5f);
    EXPECT_EQ(y[1], -22.5f);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(z[0], 0.1f);
    EXPECT_EQ(z[1], 0.25f);
    EXPECT_EQ(m, 7);
    // The next statement begins with the next record.
    std::int32_t next = 0;
    FormattedRead(UNIT, ParseLayout("(I2)"), {Int(next)});
    EXPECT_EQ(next, 99);
    DisconnectAllUnits();
}

TEST(FormattedRead, ReadingPastTheEndOfTheFormatRepeatsItsLastGroup) {
    ConnectMemoryUnit(UNIT, {"  1 2 3  4  5  6   7  8  9 10 11 12 13 14 15 16 17", " 18 19 20 21 22"}, FILE_NAME);
    std::int32_t values[22] = {};
    // One pass takes 1 + 2 + 3 + 1 + 10 = 17 values from the first record. The other five come
    // from the second record under 10(I3) alone.
    FormattedRead(UNIT, ParseLayout("(I3,2(I2),3(I3),I4,10(I3))"), {IntArray(values, 22)});
    for (std::int32_t i = 0; i < 22; ++i) EXPECT_EQ(values[i], i + 1) << "value " << i + 1;
    DisconnectAllUnits();
}

struct PositionCase {
    std::string format;
    std::string record;
    std::vector<std::int32_t> expected;
};

TEST(FormattedRead, PositioningAndModesWithinARecord) {
    // In the second row T3 moves to the third column, I2 reads 34, TR1 skips the 5, I1 reads 6,
    // and T1 returns to the start for the 1. In the BZ row the first "1 1" is 101, while the next
    // three columns, read after BN, give 1.
    const std::vector<PositionCase> cases = {
        {"(I2,TL5,I2)", "1234", {12, 12}},                  // TL stops at column 1
        {"(T3,I2,TR1,I1,T1,I1)", "123456", {34, 6, 1}},
        {"(2X,I2,1X,I1)", "123456", {34, 6}},
        {"(BZ,I3,BN,I3)", "1 1 1 ", {101, 1}},
        {"(I1,/,I1)", "12|34", {1, 3}},
        {"(I1,2/,I1)", "1|2|3", {1, 3}},
        {"(I3,I3)", "12", {12, 0}},                         // pad mode beyond the record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " [" + c.record + "]");
        std::vector<std::string> records;
        std::stringstream split(c.record);
        // A bar in the table text separates the records of the unit.
        for (std::string record; std::getline(split, record, '|');) records.push_back(record);
        ConnectMemoryUnit(UNIT, records, FILE_NAME);
        // The number of expected values sets the length of the item list, and that length decides
        // how far the format is processed.
        std::vector<std::int32_t> values(c.expected.size(), -1);
        FormattedRead(UNIT, ParseLayout(c.format), {IntArray(values.data(), static_cast<std::int32_t>(values.size()))});
        EXPECT_EQ(values, c.expected);
        DisconnectAllUnits();
    }
}

TEST(FormattedRead, EachStatementStartsInBlankModeNull) {
    ConnectMemoryUnit(UNIT, {"1 1", " 1 1"}, FILE_NAME);
    std::int32_t first = 0;
    std::int32_t second = 0;
    FormattedRead(UNIT, ParseLayout("(BZ,I3)"), {Int(first)});
    // Had BZ carried over from the statement before, " 1 1" would read as 101 instead of 11.
    FormattedRead(UNIT, ParseLayout("(I4)"), {Int(second)});
    EXPECT_EQ(first, 101);
    EXPECT_EQ(second, 11);
    DisconnectAllUnits();
}

TEST(FormattedRead, AnEmptyListStillConsumesItsRecords) {
    ConnectMemoryUnit(UNIT, {"1", "2", "3", "4"}, FILE_NAME);
    std::int32_t value = 0;
    // The format is processed up to the first data descriptor even without an item, so the first
    // record is used up and the next statement reads 2.
    FormattedRead(UNIT, ParseLayout("(I1)"), {});
    FormattedRead(UNIT, ParseLayout("(I1)"), {Int(value)});
    EXPECT_EQ(value, 2);
    DisconnectAllUnits();
    // One more record for each "/" before the first data descriptor.
    ConnectMemoryUnit(UNIT, {"1", "2", "3"}, FILE_NAME);
    // The slash ends record 1 and I1 then stops in record 2, so the following read gets 3.
    FormattedRead(UNIT, ParseLayout("(/,I1)"), {});
    FormattedRead(UNIT, ParseLayout("(I1)"), {Int(value)});
    EXPECT_EQ(value, 3);
    DisconnectAllUnits();
}

TEST(FormattedRead, TypedFormatIsParsedAtTheRead) {
    ConnectMemoryUnit(UNIT, {"1.0,2.0,3.0", "   4   5"}, FILE_NAME);
    float values[3] = {};
    // The format goes in as padded text and is parsed during the call. What follows its closing
    // parenthesis is ignored, just as with a format parsed beforehand.
    FormattedReadTyped(UNIT, Typed("   (3F8.3) anything after the format"), {RealArray(values, 3)});
    EXPECT_EQ(values[2], 3.0f);
    std::int32_t a = 0;
    std::int32_t b = 0;
    FormattedReadTyped(UNIT, Typed("(2i4)"), {Int(a), Int(b)});
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    DisconnectAllUnits();
}

struct TypedFaultCase {
    std::string format;
    std::string pointedAt;
};

TEST(FormattedRead, FaultyTypedFormatEndsTheRunWithTwoMessages) {
    // The second string is the rest of the format from the point of the error, without the padding
    // blanks. Quoted text is refused here although ParseRecordFormat accepts it, and the message
    // then points at the opening quote.
    const std::vector<TypedFaultCase> cases = {
        {"3F8.3", "3F8.3"},
        {"(F8.3,'AB',I2)", "'AB',I2)"},
        {"(F8.3,\"A\")", "\"A\")"},
        {"(L2)", "L2)"},
        {"(F8.3,$)", "$)"},
        {"(3F8.3", ""},        // the end of the text: nothing left to show
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        float value = -1.0f;
        const recordtest::Ending ending = recordtest::RunUntilEnd([&] {
            ConnectMemoryUnit(UNIT, {"1.0"}, FILE_NAME);
            FormattedReadTyped(UNIT, Typed(c.format), {Real(value)});
        });
        EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
        // The record holds a valid 1.0, so the untouched -1 shows that the format is rejected
        // before any item is assigned.
        EXPECT_EQ(value, -1.0f);
        EXPECT_EQ(ending.errors, "info (58): format syntax error at or near " + c.pointedAt + "\n" +
                                            "severe (62): syntax error in format, unit 12, file " + FILE_NAME + "\n");
    }
}

// Groups repeated without a data descriptor would keep the read busy for hours
// before reaching a value; the walk gives up as for a format that loops.
TEST(FormattedRead, FormatThatPassesItemsWithoutEndIsRefused) {
    // The first format would pass its innermost items about 8 x 10^11 times. The last one does
    // have a data descriptor, but more than 10^9 skips come before it, so it is refused with the
    // same message as a format that can never reach one.
    for (const std::string format : {"(20026(20026(2026(:x)):x))", "(20025(8026(:x)):)", "(32767(32767(1X)),F5.1)"}) {
        SCOPED_TRACE(format);
        float value = -1.0f;
        const recordtest::Ending ending = recordtest::RunUntilEnd([&] {
            ConnectMemoryUnit(UNIT, {"1.0"}, FILE_NAME);
            FormattedReadTyped(UNIT, Typed(format), {Real(value)});
        });
        EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
        EXPECT_EQ(ending.errors, "severe (60): infinite format loop, unit 12, file " + FILE_NAME + "\n");
    }
}

TEST(FormattedRead, NoRecordLeftEndsTheRun) {
    std::int32_t values[2] = {};
    const recordtest::Ending ending = recordtest::RunUntilEnd([&] {
        ConnectMemoryUnit(UNIT, {"1"}, FILE_NAME);
        // I1 uses the only record, and the slash then asks for a second one that does not exist.
        FormattedRead(UNIT, ParseLayout("(I1,/,I1)"), {IntArray(values, 2)});
    });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (24): end-of-file during read, unit 12, file " + FILE_NAME + "\n");
}

TEST(FormattedRead, EmptyFileEndsTheFirstRead) {
    testsupport::ScratchDirectory directory;
    // A file of zero length holds no record at all, which differs from a file with one empty
    // record, where I5 would read zero.
    directory.Write("empty.dat", "");
    const std::string path = (directory / "empty.dat").string();
    std::int32_t value = 0;
    const recordtest::Ending ending = recordtest::RunUntilEnd([&] {
        // This unit is connected to a real file, so the message carries its path instead of the
        // fixed name used for memory units.
        ConnectUnit(UNIT, path, UnitMode::Read);
        FormattedReadTyped(UNIT, Typed("(I5)"), {Int(value)});
    });
    // A failed read must leave the file as it was.
    EXPECT_EQ(directory.Read("empty.dat"), "");
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (24): end-of-file during read, unit 12, file " + path + "\n");
}

}  // namespace
