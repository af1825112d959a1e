// The one reader of theta,weight tables: the weights files of a link's scales
// and of an equating's populations.
#pragma once

#include <string>

#include "linkfile/link_file.h"
#include "models/ability_weights.h"

// The kind that value names: "uniform", "normal" or "quadrature", or a file
// when value has an extension or a directory (false: neither, an unknown kind).
bool WeightsKindOf(const std::string& value, WeightsKind& kind);

// The name of a generated kind ("file" for File).
const char* WeightsKindName(WeightsKind kind);

// The points and weights of the rows in csv (a file's or a data frame's): a
// header naming the columns theta and weight, matched without regard to case,
// in any order, other columns ignored (an empty first header cell names R's
// row names); one point a row. Throws LinkFileError at the line and 1-based
// column of the cell for a missing or twice-named column, a short row, a
// cell that is not a finite number, a negative weight, fewer than two points,
// or weights that sum to 0, below the smallest normal double or beyond the
// largest one.
AbilityWeights WeightsOfRows(const CsvRows& csv);

// The points and weights of the CSV file fileName, as WeightsOfRows reads them;
// a file that cannot be opened throws LinkInputError.
AbilityWeights ReadAbilityWeightsFile(const std::string& fileName);
