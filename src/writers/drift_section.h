// The drift test in the text report: its section and the summary's words.
#pragma once

#include <cstdint>
#include <string>

#include "linking/link_record.h"

// The section numbered number: the test's rule, then each round's link, each
// anchor's parameters (TO, carried, difference) and its test.
void WriteDriftSection(std::string& text, const LinkAnalysis& analysis, std::int32_t number);

// The summary's sentences on drift (section number): what was tested and
// flagged and, after a purification, the link before and after it.
std::string DriftSummaryWords(const DriftResult& drift, std::int32_t number);

// The studentized and the Wald test's rules in words, alpha given.
std::string StudentizedRuleWords(double alpha);
std::string WaldRuleWords(double alpha);
