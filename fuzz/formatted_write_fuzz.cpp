// Fuzz target: a write under an arbitrary format of values taken from the input's
// bytes, including values that are not numbers, infinite, huge and tiny. The first
// line is the format; the following bytes give, four at a time, the bit patterns
// of alternating real and integer values.
#include <array>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "recordio/record_format.h"

namespace {

// A unit an output file is written on.
constexpr std::int32_t OUTPUT_UNIT = 13;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string::npos) return 0;
    RecordFormat format;
    std::int32_t errorOffset = 0;
    if (!ParseRecordFormat(std::string_view(input).substr(0, lineEnd), format, errorOffset)) return 0;
    // Output formats are the program's own, small and fixed. A format whose
    // nested repeats would write millions of records is legitimate but only
    // measures the memory of the record store, so it is passed over.
    double visits = 0.0;
    std::vector<double> enclosing{1.0};
    for (const FormatItem& item : format.items) {
        if (item.kind == FormatItemKind::GroupOpen) {
            enclosing.push_back(enclosing.back() * item.repeat);
        } else if (item.kind == FormatItemKind::GroupClose) {
            if (enclosing.size() > 1) enclosing.pop_back();
        } else {
            visits += enclosing.back() * (item.kind == FormatItemKind::RecordEnd ? item.repeat : 1);
        }
    }
    if (visits > 100000.0) return 0;

    std::vector<float> reals;
    std::vector<std::int32_t> integers;
    std::string values = input.substr(lineEnd + 1);
    for (std::size_t at = 0; at + 4 <= values.size() && reals.size() < 32; at += 8) {
        float real = 0.0f;
        std::memcpy(&real, values.data() + at, 4);
        reals.push_back(real);
        std::int32_t integer = 0;
        if (at + 8 <= values.size()) std::memcpy(&integer, values.data() + at + 4, 4);
        integers.push_back(integer);
    }
    static const std::array<char, 64> text = [] {
        std::array<char, 64> t;
        t.fill(' ');
        std::memcpy(t.data(), "TEXT FIELD", 10);
        return t;
    }();
    // A list that suits the format's data descriptors, so the write gets past the
    // type check and edits every value.
    std::vector<ItemRef> items;
    std::size_t nextReal = 0;
    std::size_t nextInteger = 0;
    for (const FormatItem& item : format.items) {
        if (items.size() >= 64) break;
        for (std::int32_t r = 0; r < std::min(item.repeat, 8); ++r) {
            if (item.kind == FormatItemKind::Integer && nextInteger < integers.size()) {
                items.push_back(Int(integers[nextInteger++]));
            } else if ((item.kind == FormatItemKind::Fixed || item.kind == FormatItemKind::Exponent ||
                        item.kind == FormatItemKind::DoubleExponent || item.kind == FormatItemKind::General) &&
                       nextReal < reals.size()) {
                items.push_back(Real(reals[nextReal++]));
            } else if (item.kind == FormatItemKind::Text) {
                items.push_back(Text(text));
            }
        }
    }
    std::istringstream keyboard;
    BindConsole(&keyboard, &fuzzsupport::NullStream(), &fuzzsupport::NullStream());
    ConnectMemoryUnit(OUTPUT_UNIT, {}, "output");
    try {
        FormattedWrite(OUTPUT_UNIT, format, items);
    } catch (const RunEnd&) {
    }
    DisconnectAllUnits();
    BindConsole(nullptr, nullptr, nullptr);
    return 0;
}
