// The ability points and weights of a link: evenly spaced (weight 1 or the
// normal density), Gauss-Hermite quadrature for a normal distribution, or a
// file of points and weights.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "linkfile/link_file.h"
#include "mixed/ability_weights.h"

namespace {

[[noreturn]] void GridFault(const std::string& linkFile, const SourcePlace& place, const std::string& what) {
    throw LinkFileError{linkFile, place.line, place.column, what};
}

void ReadWeightsFile(const std::string& fileName, LinkGrid& grid) {
    CsvRows csv;
    ReadCsvRows(fileName, csv);
    const std::int32_t thetaColumn = FindColumn(csv.rows[0], "theta");
    const std::int32_t weightColumn = FindColumn(csv.rows[0], "weight");
    if (thetaColumn < 0 || weightColumn < 0) {
        throw LinkFileError{fileName, csv.line[0], 1, "the header needs the columns theta and weight"};
    }
    double total = 0.0;
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        double theta = 0.0;
        double weight = 0.0;
        if (!CellNumber(csv, row, thetaColumn, theta)) {
            throw LinkFileError{fileName, csv.line[row], thetaColumn + 1, "the point needs a theta"};
        }
        if (!CellNumber(csv, row, weightColumn, weight)) {
            throw LinkFileError{fileName, csv.line[row], weightColumn + 1, "the point needs a weight"};
        }
        if (weight < 0.0) throw LinkFileError{fileName, csv.line[row], weightColumn + 1, "a weight must not be below 0"};
        grid.theta.push_back(theta);
        grid.weight.push_back(weight);
        total += weight;
    }
    if (grid.theta.size() < static_cast<std::size_t>(MIN_LINK_POINTS) ||
        grid.theta.size() > static_cast<std::size_t>(MAX_LINK_POINTS)) {
        throw LinkFileError{fileName, csv.line.back(), 1,
                            "the file gives " + std::to_string(grid.theta.size()) + " points; " +
                                std::to_string(MIN_LINK_POINTS) + " to " + std::to_string(MAX_LINK_POINTS) +
                                " are allowed"};
    }
    if (!(total > 0.0) || !std::isfinite(total)) {
        throw LinkFileError{fileName, csv.line[0], weightColumn + 1, "the weights must have a finite sum above 0"};
    }
}

}  // namespace

void MakeLinkGrid(const GridSection& section, const std::string& linkFile, LinkGrid& grid) {
    grid = LinkGrid{};
    if (!section.weightsFile.empty()) {
        ReadWeightsFile(section.weightsFile, grid);
        return;
    }
    if (section.weights == "quadrature") {
        if (section.points > MAX_HERMITE_POINTS) {
            GridFault(linkFile, section.pointsPlace,
                      "quadrature takes at most " + std::to_string(MAX_HERMITE_POINTS) + " points");
        }
        const AbilityWeights rule = QuadratureAbilityWeights(section.points, section.mean, section.sd);
        grid.theta = rule.theta;
        grid.weight = rule.weight;
        return;
    }
    if (section.weights == "normal") {
        const AbilityWeights normal =
            NormalAbilityWeights(section.points, section.low, section.high, section.mean, section.sd);
        grid.theta = normal.theta;
        grid.weight = normal.weight;
    } else {
        grid.theta = EvenlySpacedPoints(section.points, section.low, section.high);
        grid.weight.assign(grid.theta.size(), 1.0);
    }
    double total = 0.0;
    for (double w : grid.weight) total += w;
    if (!(total > 0.0)) {
        GridFault(linkFile, section.sdPlace, "the normal weights vanish on every point of the range");
    }
    if (!WeightsCanWeigh(grid.weight)) {
        GridFault(linkFile, section.sdPlace,
                  "the normal weights sum to " + RoundTripDecimal(total) + ", beyond double precision (a density "
                  "above the largest double from an sd below about 1e-308, or every density below the smallest "
                  "normal double): widen sd or move the range over the mean");
    }
}
