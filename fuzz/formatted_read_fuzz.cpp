// Fuzz target: a read under an arbitrary typed format from arbitrary records into
// integer, real and text items. The first byte picks the item list, the first
// line is the format (as typed: 64 characters), the other lines are the records.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "recordio/record_format.h"

namespace {

// A unit an item file is read on, and the field a typed format is kept in.
constexpr std::int32_t ITEM_UNIT = 11;
constexpr std::size_t FORMAT_FIELD_LENGTH = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t shape = data[0];
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t lineEnd = input.find('\n');
    std::string formatLine = input.substr(0, lineEnd);
    std::vector<std::string> records;
    if (lineEnd != std::string::npos) {
        std::string rest = input.substr(lineEnd + 1);
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t end = rest.find('\n', start);
            if (end == std::string::npos) end = rest.size();
            records.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
    }
    std::string format = formatLine.substr(0, FORMAT_FIELD_LENGTH);
    format.resize(FORMAT_FIELD_LENGTH, ' ');

    std::istringstream keyboard;
    BindConsole(&keyboard, &fuzzsupport::NullStream(), &fuzzsupport::NullStream());
    ConnectMemoryUnit(ITEM_UNIT, records, "records");

    std::int32_t integers[4] = {};
    float reals[24] = {};
    char text[16] = {};
    std::vector<ItemRef> items;
    switch (shape % 5) {
        case 0: items = {Real(reals[0]), Real(reals[1]), Real(reals[2])}; break;
        case 1: items = {RealArray(reals, 24)}; break;
        case 2: items = {Int(integers[0]), IntArray(integers + 1, 3)}; break;
        case 3: items = {Text(text, 16)}; break;
        default: items = {Real(reals[0]), Int(integers[0]), TextArray(text, 4, 4)}; break;
    }
    try {
        FormattedReadTyped(ITEM_UNIT, format, items);
    } catch (const RunEnd&) {
    }
    DisconnectAllUnits();
    BindConsole(nullptr, nullptr, nullptr);
    return 0;
}
