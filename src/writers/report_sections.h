// The sections of the text report, each written by a procedure of its own
// that appends its heading and lines to text, and what they share.
#pragma once

#include <string>

#include "linking/link_record.h"

// An estimate as its line gives it: A, K and the criterion.
std::string EstimateText(const CoefficientEstimate& estimate);
// True when a test's item estimates come with their covariances.
bool CovariancesGiven(const LinkAnalysis& analysis);

void WriteAnchors(std::string& text, const LinkAnalysis& analysis);
void WriteResult(std::string& text, const LinkAnalysis& analysis);
void WriteMethods(std::string& text, const LinkAnalysis& analysis);
void WriteJackknife(std::string& text, const LinkAnalysis& analysis);
void WriteStability(std::string& text, const LinkAnalysis& analysis);
