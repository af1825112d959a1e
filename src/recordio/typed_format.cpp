// Reading under a format typed by the user: the text is taken as a format at the
// first read statement that uses it, and a fault in it ends the run at that read.
#include <cstdint>
#include <string>
#include <string_view>

#include "recordio/record_format.h"

namespace {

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

// Parses the typed text once. A read cannot use a text item, so a typed format
// holding one is refused like any other fault, pointing at that item.
void ParseTypedFormat(TypedFormat& typed) {
    typed.accepted = ParseRecordFormat(typed.text, typed.format, typed.errorOffset);
    for (std::size_t i = 0; typed.accepted && i < typed.format.items.size(); ++i) {
        if (typed.format.items[i].kind == FormatItemKind::Literal) {
            typed.accepted = false;
            typed.errorOffset = typed.format.items[i].offset;
        }
    }
    typed.parsed = true;
}

}  // namespace

TypedFormat TypedFormatOf(std::string_view text) {
    TypedFormat typed;
    typed.text = text;
    return typed;
}

void FormattedReadTyped(std::int32_t unit, TypedFormat& typed, std::span<const ItemRef> items) {
    if (!typed.parsed) ParseTypedFormat(typed);
    if (!typed.accepted) {
        ReportFormatFault(typed.text, typed.errorOffset);
        FailureStop(FailureMessage::FormatSyntax, unit);
    }
    FormattedRead(unit, typed.format, items);
}

void FormattedReadTyped(std::int32_t unit, std::string_view formatText, std::span<const ItemRef> items) {
    TypedFormat typed = TypedFormatOf(formatText);
    FormattedReadTyped(unit, typed, items);
}
