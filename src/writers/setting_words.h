// The setting of a link in words, from the record's enumerations and
// constants: shared by the text and JSON reports.
#pragma once

#include <string>

#include "linking/link_record.h"

struct SettingWords {
    std::string model;          // the model in words, with its parameters
    std::string criterion;      // the criterion that carries the result, in words
    std::string doubleCriterion;   // how the analysis's double criterion differs from the run's
    std::string direction;
    std::string metricRule;     // what the normal-ogive factor is applied to
    std::string startRule;
    std::string stoppingRule;
    std::string ended;          // how the run's minimisation ended: a key for programs
    std::string endedWords;     // and in words
    std::string jackknife;      // what the jackknife measures
};

SettingWords DescribeSetting(const LinkAnalysis& analysis);

// The metric's name: "logistic" or "normal ogive".
const char* MetricName(SlopeMetric metric);

// value as the shortest decimal that reads back to the same double ("%.17g"
// at most), "NaN" when it is not finite.
std::string ShortestDecimal(double value);
// A value held in single precision as the shortest decimal that reads back to
// the same float.
std::string ShortestSingle(double value);
