// The words the reports build from the record's enumerations and constants:
// the model with its parameters, how the run's minimisation ended and what
// the jackknife measures. Shared by the text and JSON reports.
#pragma once

#include <string>

#include "linking/link_record.h"

// The model of the anchors in words, with its parameters (or mixed).
std::string ModelWords(const LinkSetting& setting);

// How the run's minimisation ended: a key for programs and the same in words.
std::string RunEndingKey(RunEnding ended);
std::string RunEndingWords(RunEnding ended, const RunConstants& constants);

// What the jackknife's standard errors measure.
extern const char* const JACKKNIFE_WORDS;

// The metric's name: "logistic" or "normal ogive".
const char* MetricName(SlopeMetric metric);
