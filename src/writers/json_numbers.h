// The numbers of the JSON report and its drift object: a value that is not a
// finite number is null; a value read in single precision (a dialogue's item
// files) is written as the shortest decimal that reads back to the same float,
// one read or computed in double precision so that it reads back to the same
// double.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "linking/link_record.h"

nlohmann::ordered_json NumberOrNull(double value);
// A single-precision value as the double nearest its shortest decimal, which
// the writer then writes as that decimal.
nlohmann::ordered_json Single(double value);
// A value read from the input: in single precision from a dialogue's item
// files, in double precision from a link file's tables.
nlohmann::ordered_json Input(double value, bool single);
nlohmann::ordered_json Inputs(const std::vector<double>& values, bool single);

// An item's parameters by name under its model: {a, b, c} (c for a 3PL item
// alone), {a, b [..]} (GRM, PCM, GPCM) or {a [..], c [..]} (NRM); single as
// for Input.
nlohmann::ordered_json ParametersJson(ItemModel model, const ItemParameters& parameters, bool single);
