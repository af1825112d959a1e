// The writers of an equating's result: its conversion table (CSV), its section
// of the linking report and its JSON object; they only format the result.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "equating/equating_result.h"

// The side of an equating as its writers name it: the test whose scores are
// converted ("FROM" for FromTo), and the test they are converted onto.
struct EquatingSides {
    const char* converted;              // "FROM" or "TO"
    const char* onto;                   // the other
    std::int32_t maximum;               // of the converted test
    double asymptoteSum;                // of the converted test
    double ontoAsymptoteSum;
    const std::vector<double>* distribution;   // of the converted test's scores
    const char* distributionName;       // "f(x)" or "g(y)"
    const char* probabilityKey;         // the conversion table's column: fromProbability, toProbability
    const char* directionName;          // as the link file gives it: from_to, to_from
};

EquatingSides SidesOf(const EquatingResult& result);

// The rule's name in the writers: linear, theta, maximum, unreachable.
std::string TrueScoreRuleName(TrueScoreRule rule);

// The conversion table: a header row, then one row per FROM score with the columns
// score, and as asked theta, trueScore, trueScoreRule, observedScore,
// fromProbability; numbers as the shortest decimal that reads back to the same
// double, an empty cell where there is no value. Lines end in LF.
std::string EquatingCsv(const EquatingResult& result);

// The report's section on the equating, headed with its number (none when 0);
// lines of at most 100 columns, each ending in LF.
std::string EquatingReportSection(const EquatingResult& result, std::int32_t sectionNumber);

// The JSON object of the equating (the report's "equating" key): trueScore and
// observedScore (whether asked), conversion (one object per FROM score, keyed as
// the conversion table's columns), syntheticWeight, from and to {maximum,
// asymptoteSum, population, distribution, moments}, equated {moments}; a key
// only where its value is a finite number and its equating was asked for.
nlohmann::ordered_json EquatingJson(const EquatingResult& result);
