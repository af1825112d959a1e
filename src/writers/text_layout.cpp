// The text report's line layout.
#include "writers/text_layout.h"

#include <charconv>
#include <cmath>

#include "writers/link_report.h"

// value under a printf layout of the form %[+].<digits>f or %[+].<digits>e,
// written as the exact decimal expansion of the double rounds it (as printf
// writes it), or "NaN" when it is not a finite number.
std::string Number(double value, const char* layout) {
    if (!std::isfinite(value)) return "NaN";
    const char* at = layout + 1;
    const bool plus = *at == '+';
    if (plus) ++at;
    int precision = 0;
    for (++at; *at >= '0' && *at <= '9'; ++at) precision = precision * 10 + (*at - '0');
    const std::chars_format format = *at == 'e' ? std::chars_format::scientific : std::chars_format::fixed;
    char field[400];
    char* start = field + 1;
    const auto [end, error] = std::to_chars(start, field + sizeof field, value, format, precision);
    if (error != std::errc()) return "NaN";
    if (plus && *start != '-') *--start = '+';
    return std::string(start, end);
}

// text right-justified in width columns.
std::string Right(const std::string& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    return pad > 0 ? std::string(static_cast<std::size_t>(pad), ' ') + text : text;
}

std::string Left(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

void Line(std::string& text, const std::string& line) {
    text += line;
    text += '\n';
}

// words after lead, wrapped at REPORT_LINE_WIDTH, the lines after the first
// indented by indent columns.
void Paragraph(std::string& text, const std::string& lead, const std::string& words, std::size_t indent) {
    std::string line = lead;
    // The first word follows the lead as it stands (a lead ends with its blank).
    bool empty = true;
    for (std::size_t start = 0; start < words.size();) {
        std::size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (!empty && line.size() + 1 + word.size() > REPORT_LINE_WIDTH) {
            Line(text, line);
            line = std::string(indent, ' ');
            empty = true;
        }
        if (!empty) line += ' ';
        line += word;
        empty = false;
    }
    Line(text, line);
}

void Heading(std::string& text, const std::string& heading) {
    Line(text);
    Line(text, heading);
    Line(text, std::string(heading.size(), '-'));
}
