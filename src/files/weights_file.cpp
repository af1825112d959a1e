// The reader of theta,weight tables, for every weights file of a link file.
#include "files/weights_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

[[noreturn]] void Refuse(const CsvRows& csv, std::size_t row, std::size_t column, const std::string& what) {
    throw LinkFileError{csv.fileName, csv.line[row], static_cast<std::int64_t>(column + 1), what};
}

// The cell as a finite number; an empty cell is no number.
double FiniteNumber(const CsvRows& csv, std::size_t row, std::size_t column, const char* name) {
    double value = 0.0;
    // The refusal reads the cell's text without a bounds check, so a caller makes sure first that
    // the row reaches this column.
    if (!CellNumber(csv, row, static_cast<std::int32_t>(column), value)) {
        Refuse(csv, row, column, std::string("the point has no ") + name + ": cell " + name +
                                     " holds '" + csv.rows[row][column] + "'");
    }
    return value;
}

}  // namespace

// The three fixed words win over a file of the same name: "normal" is the kind, "./normal" a file,
// since it has a parent path. A word with neither extension nor directory, such as "unifrom",
// gives false, with kind already set to File.
bool WeightsKindOf(const std::string& value, WeightsKind& kind) {
    for (const WeightsKind known : {WeightsKind::Uniform, WeightsKind::Normal, WeightsKind::Quadrature}) {
        if (value == WeightsKindName(known)) {
            kind = known;
            return true;
        }
    }
    const std::filesystem::path path(value);
    kind = WeightsKind::File;
    return path.has_extension() || path.has_parent_path();
}

const char* WeightsKindName(WeightsKind kind) {
    switch (kind) {
        case WeightsKind::Uniform: return "uniform";
        case WeightsKind::Normal: return "normal";
        case WeightsKind::Quadrature: return "quadrature";
        case WeightsKind::File: return "file";
    }
    return "file";
}

// Needs at least the header row in csv.rows. Other columns are ignored, and points keep the order
// of their rows, theta[i] belonging to weight[i].
AbilityWeights WeightsOfRows(const CsvRows& csv) {
    const std::vector<std::string>& header = csv.rows[0];
    std::int32_t columns[2] = {-1, -1};
    const char* names[2] = {"theta", "weight"};
    for (std::int32_t n = 0; n < 2; ++n) {
        for (std::size_t c = 0; c < header.size(); ++c) {
            // Passing one cell at a time makes 0 the only matching index and lets the loop run on
            // past a match, so that a second column of the same name is found.
            if (FindColumn({header[c]}, names[n]) != 0) continue;
            if (columns[n] >= 0) {
                Refuse(csv, 0, c, std::string("column ") + names[n] + " is named twice (first in column " +
                                      std::to_string(columns[n] + 1) + ")");
            }
            columns[n] = static_cast<std::int32_t>(c);
        }
        if (columns[n] < 0) {
            Refuse(csv, 0, 0, std::string("the header has no column ") + names[n] +
                                  ": a weights file needs the columns theta and weight");
        }
    }
    const auto thetaColumn = static_cast<std::size_t>(columns[0]);
    const auto weightColumn = static_cast<std::size_t>(columns[1]);
    AbilityWeights weights;
    double total = 0.0;
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        const std::size_t cells = csv.rows[row].size();
        // With theta in column 1 and weight in column 4, a row of 2 cells is refused at column 3,
        // the first one absent, and the words name weight (column 4). When both are absent, theta
        // is named.
        if (cells <= std::max(thetaColumn, weightColumn)) {
            const bool noTheta = cells <= thetaColumn;
            Refuse(csv, row, cells, "the row has " + std::to_string(cells) + " cells and none in the column " +
                                        (noTheta ? "theta" : "weight") + " (column " +
                                        std::to_string((noTheta ? thetaColumn : weightColumn) + 1) + ")");
        }
        const double theta = FiniteNumber(csv, row, thetaColumn, "theta");
        const double weight = FiniteNumber(csv, row, weightColumn, "weight");
        if (weight < 0.0) {
            Refuse(csv, row, weightColumn, "weight " + csv.rows[row][weightColumn] + " is negative: weights are 0 or more");
        }
        weights.theta.push_back(theta);
        weights.weight.push_back(weight);
        total += weight;
    }
    // Tested before the sum, so a file with only a header is told it has 0 points; the line
    // reported is then the header's.
    if (weights.theta.size() < 2) {
        Refuse(csv, csv.rows.size() - 1, 0,
               "the weights file gives " + std::to_string(weights.theta.size()) +
                   (weights.theta.size() == 1 ? " point" : " points") + "; at least two are needed");
    }
    // Finite weights can still add up to infinity, as 1e308 twice does, hence the second wording.
    // The last one serves whatever else WeightsCanWeigh turns down.
    if (!(total > 0.0) || !WeightsCanWeigh(weights.weight)) {
        Refuse(csv, 0, weightColumn,
               !(total > 0.0)         ? "the weights sum to 0: at least one point needs a positive weight"
               : !std::isfinite(total) ? "the weights sum to more than the largest number"
                                       : "the weights sum to " + RoundTripDecimal(total) +
                                             ", below the smallest normal double (about 2.2e-308), where their "
                                             "ratios are no longer carried to double precision: scale them to a sum "
                                             "from 1e-300 to 1e300");
    }
    // The total served the checks only: the weights go out as read, not scaled to sum to 1.
    return weights;
}

AbilityWeights ReadAbilityWeightsFile(const std::string& fileName) {
    CsvRows csv;
    ReadCsvRows(fileName, csv);
    return WeightsOfRows(csv);
}
