// Output statements: editing of I, F, A and text, positioning, record ends,
// reversion, and the failures of a statement. Whole records are compared.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "recordio/record_format.h"
#include "recordio/record_test_support.h"

namespace {

constexpr std::int32_t MEMORY_UNIT = 20;
using Value = std::variant<std::int32_t, float, std::string>;

// Writes values one item each under format to a memory unit; returns its records.
std::vector<std::string> WriteRecords(const std::string& format, const std::vector<Value>& values) {
    ConnectMemoryUnit(MEMORY_UNIT, {});
    std::vector<ItemRef> items;
    for (const Value& v : values) {
        if (auto* i = std::get_if<std::int32_t>(&v)) items.push_back(Int(*i));
        if (auto* f = std::get_if<float>(&v)) items.push_back(Real(*f));
        if (auto* s = std::get_if<std::string>(&v)) items.push_back(Text(s->data(), static_cast<std::int32_t>(s->size())));
    }
    FormattedWrite(MEMORY_UNIT, ParseLayout(format), std::span<const ItemRef>(items));
    DisconnectUnit(MEMORY_UNIT);
    return MemoryUnitRecords(MEMORY_UNIT);
}

struct OutputCase {
    std::string format;
    std::vector<Value> values;
    std::vector<std::string> records;
};

void CheckOutput(const std::vector<OutputCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto records = WriteRecords(c.format, c.values);
        EXPECT_EQ(records, c.records) << recordtest::Bracketed(records);
    }
}

const float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const float INFINITE = std::numeric_limits<float>::infinity();

TEST(FormattedWrite, FixedFieldZeroSignAndAsterisks) {
    CheckOutput({
        {"(F5.3)", {0.5f}, {"0.500"}},
        {"(F5.3)", {-0.5f}, {"-.500"}},        // the only free column holds the minus sign
        {"(F6.3)", {-0.5f}, {"-0.500"}},
        {"(F5.3)", {0.99999f}, {"1.000"}},
        {"(F5.3)", {-0.99999f}, {"*****"}},     // -1.000 needs six columns
        {"(F10.4)", {12345678.0f}, {"**********"}},
        {"(F10.4,I2)", {12345678.0f, 7}, {"********** 7"}},   // the statement goes on
        {"(F2.0)", {0.25f}, {"0."}},
        {"(F1.0)", {0.25f}, {"*"}},              // no digit would remain without the zero
        {"(F8.2)", {-123.456f}, {" -123.46"}},
    });
}

// Rounding works on the float's exact value; exact halves go away from zero, and
// a negative value that rounds to zero is written without a minus sign.
TEST(FormattedWrite, FixedFieldRoundingEdges) {
    CheckOutput({
        {"(F5.2)", {0.125f}, {" 0.13"}},         // exactly halfway
        {"(F5.2)", {-0.125f}, {"-0.13"}},
        {"(F3.0)", {2.5f}, {" 3."}},
        {"(f5.1)", {2.25f}, {"  2.3"}},
        {"(F5.2)", {0.145f}, {" 0.14"}},         // the float lies just below 0.145
        {"(F5.2)", {1.005f}, {" 1.00"}},         // just below 1.005
        {"(F6.3)", {-0.0004f}, {" 0.000"}},
        {"(F6.3)", {-0.0f}, {" 0.000"}},
        {"(F12.6)", {0.1f}, {"    0.100000"}},
        {"(F14.1)", {1.0e10f}, {" 10000000000.0"}},
    });
}

TEST(FormattedWrite, NonFiniteValuesByWidth) {
    CheckOutput({
        {"(F3.1)", {NOT_A_NUMBER}, {"NaN"}},
        {"(F6.2)", {NOT_A_NUMBER}, {"   NaN"}},
        {"(F2.1)", {NOT_A_NUMBER}, {"**"}},
        {"(F8.1)", {INFINITE}, {"Infinity"}},
        {"(F7.1)", {INFINITE}, {"    Inf"}},
        {"(F3.1)", {INFINITE}, {"Inf"}},
        {"(F2.1)", {INFINITE}, {"**"}},
        {"(F9.1)", {-INFINITE}, {"-Infinity"}},
        {"(F8.1)", {-INFINITE}, {"    -Inf"}},
        {"(F4.1)", {-INFINITE}, {"-Inf"}},
        {"(F3.1)", {-INFINITE}, {"***"}},
    });
}

TEST(FormattedWrite, IntegerTextSignAndScale) {
    CheckOutput({
        {"(I3)", {-12}, {"-12"}},
        {"(I2)", {-12}, {"**"}},
        {"(I5)", {0}, {"    0"}},
        {"(I11)", {std::numeric_limits<std::int32_t>::min()}, {"-2147483648"}},
        {"(SP,I4,SS,I3,S,I2)", {7, 7, 7}, {"  +7  7 7"}},
        {"(SP,F6.2)", {1.5f}, {" +1.50"}},
        {"(A5)", {std::string("ab")}, {"   ab"}},
        {"(A1)", {std::string("ab")}, {"a"}},
        {"(A)", {std::string("ab ")}, {"ab "}},
        {"(1PF6.2)", {1.5f}, {" 15.00"}},
        {"(-1P,F6.3)", {1.5f}, {" 0.150"}},
        {"(E8.2)", {1.5f}, {"    1.50"}},    // E, D and G write as F
        {"('IT''S',\"A\"\"B\",' ')", {}, {"IT'SA\"B "}},
    });
}

TEST(FormattedWrite, PositioningAndRecordEnds) {
    std::vector<std::string> reversion25{""};
    for (int block = 0; block < 3; ++block) {
        std::string line;
        for (int i = 0; i < (block < 2 ? 10 : 5); ++i) line += "     1.000";
        reversion25.push_back(line);
        if (block < 2) reversion25.push_back("");
    }
    std::vector<Value> values25(25, 1.0f);
    CheckOutput({
        {"(/,10F10.3)", values25, reversion25},
        {"(' FUNCTION AT INITIAL VALUES = ',F12.6,/,/)", {0.25f},
         {" FUNCTION AT INITIAL VALUES =     0.250000", "", ""}},
        // Processing stops at the first I1 without a value; the 10X before it writes nothing.
        {"(2X,I3,10X,I1,13X,I1)", {5}, {"    5"}},
        {"(I1,10X)", {5}, {"5"}},
        {"(T10,'B',T2,'A')", {}, {" A       B"}},
        {"(3X,'A',TL2,'B')", {}, {"  BA"}},
        {"(TL5,'A')", {}, {"A"}},               // not before the first column
        {"(I1,2/I1)", {1, 2}, {"1", "", "2"}},
        {"(I2,:,' X')", {1}, {" 1"}},
        {"(I2,' X')", {1}, {" 1 X"}},
        {"(I3)", {}, {""}},
        {"(' ENTER N= ')", {}, {" ENTER N= "}},
    });
}

// Reversion resumes at the last group at the outer level, with its repeat count
// and its nested groups.
TEST(FormattedWrite, ReversionWithNestedGroups) {
    CheckOutput({
        {"(I1,2(I2),3(I1,1X))", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {"1 2 34 5 6", "7 8 9", "*"}},
        {"(I1,2(I1,2(I1,'-')))", {1, 2, 3, 4, 5, 6, 7, 8}, {"123-4-56-7-", "8"}},
        {"(I1,(I2),I3)", {1, 2, 3, 4, 5}, {"1 2  3", " 4  5"}},
        {"(2I2)", {1, 2, 3}, {" 1 2", " 3"}},
    });
}

TEST(FormattedWrite, ArraysTakenElementByElement) {
    const std::int32_t numbers[4] = {1, 2, 3, 4};
    const float reals[3] = {0.5f, 1.5f, 2.5f};
    const char texts[] = "abcdef";
    ConnectMemoryUnit(MEMORY_UNIT, {});
    FormattedWrite(MEMORY_UNIT, ParseLayout("(4I2,3F4.1/3A3)"),
                   {IntArray(numbers, 4), RealArray(reals, 3), TextArray(texts, 3, 2)});
    const auto records = MemoryUnitRecords(MEMORY_UNIT);
    EXPECT_EQ(records, (std::vector<std::string>{" 1 2 3 4 0.5 1.5 2.5", " ab cd ef"})) << recordtest::Bracketed(records);
    DisconnectAllUnits();
}

struct FailureCase {
    std::string format;
    std::vector<Value> values;
    std::vector<std::string> recordsWritten;
    std::string message;
};

// A descriptor of the wrong kind for its item, and a format whose reversion meets
// no data descriptor while values remain, end the run with their messages.
TEST(FormattedWrite, MismatchAndEndlessFormatEndTheRun) {
    const std::vector<FailureCase> cases = {
        {"(I5)", {1.0f}, {}, "severe (61): format/variable-type mismatch, unit 20, file MEMORY\n"},
        {"(F5.1)", {1}, {}, "severe (61): format/variable-type mismatch, unit 20, file MEMORY\n"},
        {"(A5)", {1}, {}, "severe (61): format/variable-type mismatch, unit 20, file MEMORY\n"},
        {"('A')", {1}, {}, "severe (60): infinite format loop, unit 20, file MEMORY\n"},
        {"(I1,(' X'))", {1, 2}, {"1 X"}, "severe (60): infinite format loop, unit 20, file MEMORY\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> records;
        const auto ending = recordtest::RunUntilEnd([&] { WriteRecords(c.format, c.values); });
        EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
        EXPECT_EQ(ending.errors, c.message);
        EXPECT_EQ(MemoryUnitRecords(MEMORY_UNIT), c.recordsWritten);
    }
}

}  // namespace
