// The layout of the text report's lines: numbers under a printf-like layout,
// justified columns, wrapped paragraphs and section headings; shared by the
// report's sections.
#pragma once

#include <cstddef>
#include <string>

// Column width of the numbers in the tables.
constexpr int NUMBER_WIDTH = 11;

// value under a printf layout of the form %[+].<digits>f or %[+].<digits>e,
// written as the exact decimal expansion of the double rounds it (as printf
// writes it), or "NaN" when it is not a finite number.
std::string Number(double value, const char* layout = "%.6f");

// text right-justified in width columns, or left-justified in width columns.
std::string Right(const std::string& text, int width = NUMBER_WIDTH);
std::string Left(const std::string& text, std::size_t width);

// Appends line and its line end to text.
void Line(std::string& text, const std::string& line = "");

// words after lead, wrapped at REPORT_LINE_WIDTH, the lines after the first
// indented by indent columns.
void Paragraph(std::string& text, const std::string& lead, const std::string& words, std::size_t indent);

// A blank line, the heading and its underline.
void Heading(std::string& text, const std::string& heading);
