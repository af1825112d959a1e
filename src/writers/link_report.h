// The linking report of a link's analysis: the text for people and the same
// content as one JSON document for programs. Each writer takes the analysis
// record alone and returns the file's bytes.
#pragma once

#include <string>

#include "linking/link_record.h"

// The text report: the summary, then six sections; lines at most
// REPORT_LINE_WIDTH columns apart from the tables' rows of numbers.
constexpr std::size_t REPORT_LINE_WIDTH = 100;
std::string LinkReportText(const LinkAnalysis& analysis);

// The same content as one JSON document.
std::string LinkReportJson(const LinkAnalysis& analysis);
