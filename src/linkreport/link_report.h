// The linking report of a complete run: its setting in words and numbers, the
// text and JSON writers, and the writing of the files the options ask for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/link_analysis.h"
#include "options/options.h"
#include "run/run_state.h"

// The setting of a run as the report states it.
struct LinkSetting {
    std::string title;          // the run's title without its trailing blanks
    std::string model;          // "1PL", "2PL", "3PL", "graded" or "nominal"
    std::string modelWords;
    std::vector<double> grid;   // the ability points
    double step = NOT_A_NUMBER; // between neighbouring points
    std::string criterion;      // the criterion in words
    std::string direction;
    std::string fromMetric;     // "logistic" or "normal ogive"
    std::string toMetric;
    std::string metricRule;     // what 1.702 is applied to
    std::string startRule;
    std::string stoppingRule;
    std::string ended;          // how the minimisation ended: a key for programs
    std::string endedWords;     // and in words
};

// The setting of the run in state.
LinkSetting DescribeSetting(const RunState& state);

// The text report (Out: text), for people.
void WriteLinkReportText(const RunState& state, const LinkAnalysis& analysis, std::string& text);

// The same content as one JSON document (Out: json), for programs.
void WriteLinkReportJson(const RunState& state, const LinkAnalysis& analysis, std::string& json);

// After a complete run: analyses the link with the parts the asked files need
// and writes the asked files all or nothing (WriteReportFiles). A refusal ends
// the program with FAILURE_EXIT_STATUS (RunEnd).
void WriteLinkReports(const RunState& state, const ProgramOptions& options);
