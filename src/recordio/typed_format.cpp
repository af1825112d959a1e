// Reading under a format typed by the user: the text is parsed at every read
// statement that uses it, and a fault in it ends the run at that read.
#include <cstdint>
#include <string>
#include <string_view>

#include "recordio/record_format.h"

namespace {

constexpr std::int32_t MESSAGE_FORMAT_SYNTAX = 62;

// Writes the information line that points at the fault: the typed format from the
// offending character to its end, without the blanks that pad the field.
void ReportFormatFault(std::string_view text, std::int32_t offset) {
    const std::size_t from = offset < 0 ? 0 : static_cast<std::size_t>(offset);
    std::string_view rest = from < text.size() ? text.substr(from) : std::string_view();
    const std::size_t last = rest.find_last_not_of(' ');
    rest = last == std::string_view::npos ? std::string_view() : rest.substr(0, last + 1);
    std::string line = "info (58): format syntax error at or near ";
    line += rest;
    WriteErrorLine(line);
}

}  // namespace

void FormattedReadTyped(std::int32_t unit, const TextField& formatText, std::span<const ItemRef> items) {
    const std::string_view text(formatText.data(), formatText.size());
    RecordFormat format;
    std::int32_t errorOffset = 0;
    bool accepted = ParseRecordFormat(text, format, errorOffset);
    // A read cannot use a text item, so a typed format holding one is refused like
    // any other fault, pointing at that item.
    for (std::size_t i = 0; accepted && i < format.items.size(); ++i) {
        if (format.items[i].kind == FormatItemKind::Literal) {
            accepted = false;
            errorOffset = format.items[i].offset;
        }
    }
    if (!accepted) {
        ReportFormatFault(text, errorOffset);
        FailureStop(MESSAGE_FORMAT_SYNTAX, unit);
    }
    FormattedRead(unit, format, items);
}
