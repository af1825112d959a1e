// Reading under a format typed by the user: the text is taken as a format at
// every read statement that uses it, and a fault in it ends the run at that read.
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

// The last typed format parsed. A text always parses to the same format (or the
// same fault), so a file read statement by statement under one typed format is
// parsed at its first statement only.
struct TypedFormat {
    bool parsed = false;
    TextField text{};
    bool accepted = false;
    std::int32_t errorOffset = 0;
    RecordFormat format;
};

const TypedFormat& ParsedTypedFormat(const TextField& formatText) {
    static TypedFormat last;
    if (last.parsed && last.text == formatText) {
        return last;
    }
    last.parsed = false;
    last.text = formatText;
    const std::string_view text(formatText.data(), formatText.size());
    last.accepted = ParseRecordFormat(text, last.format, last.errorOffset);
    // A read cannot use a text item, so a typed format holding one is refused like
    // any other fault, pointing at that item.
    for (std::size_t i = 0; last.accepted && i < last.format.items.size(); ++i) {
        if (last.format.items[i].kind == FormatItemKind::Literal) {
            last.accepted = false;
            last.errorOffset = last.format.items[i].offset;
        }
    }
    last.parsed = true;
    return last;
}

}  // namespace

void FormattedReadTyped(std::int32_t unit, const TextField& formatText, std::span<const ItemRef> items) {
    const TypedFormat& typed = ParsedTypedFormat(formatText);
    if (!typed.accepted) {
        ReportFormatFault(std::string_view(formatText.data(), formatText.size()), typed.errorOffset);
        FailureStop(MESSAGE_FORMAT_SYNTAX, unit);
    }
    FormattedRead(unit, typed.format, items);
}
