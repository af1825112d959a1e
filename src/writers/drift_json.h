// The drift test in the JSON report.
#pragma once

#include <nlohmann/json.hpp>

#include "linking/link_record.h"

// The report's drift object: {test, alpha, purify, minAnchors (with purify),
// anchors (the last round's), rounds [{round, dropped, A, K, tests, flagged,
// anchors}], stoppedAtMinimum}, and whyNot where nothing was tested. Each
// anchor: {from, to, model, toParameters, carried, differences,
// testedDifferences, statistic, df, p, pAdjusted, flagged} with the
// studentized test's values as objects {location, logA}, and whyNot where a
// value is not tested. single: the TO parameters were read in single
// precision (a dialogue's item files) and are written as the shortest decimal
// of the float, as the report's anchors are.
nlohmann::ordered_json DriftJson(const DriftResult& drift, bool single);
