// The ability points and weights of a link: evenly spaced (weight 1 or the
// normal density), Gauss-Hermite quadrature for a normal distribution, or a
// file of points and weights.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "files/weights_file.h"
#include "linkfile/link_file.h"
#include "models/ability_weights.h"

namespace {

[[noreturn]] void GridFault(const std::string& linkFile, const SourcePlace& place, const std::string& what) {
    throw LinkFileError{linkFile, place.line, place.column, what};
}

}  // namespace

void MakeLinkGrid(const GridSection& section, const std::string& linkFile, LinkGrid& grid) {
    grid = LinkGrid{};
    if (section.kind == WeightsKind::File) {
        const AbilityWeights read = ReadAbilityWeightsFile(section.weightsFile);
        if (read.theta.size() > static_cast<std::size_t>(MAX_LINK_POINTS)) {
            GridFault(linkFile, section.weightsPlace,
                      section.weightsFile + " gives " + std::to_string(read.theta.size()) + " points; at most " +
                          std::to_string(MAX_LINK_POINTS) + " are allowed");
        }
        grid.theta = read.theta;
        grid.weight = read.weight;
        return;
    }
    if (section.kind == WeightsKind::Quadrature) {
        if (section.points > MAX_HERMITE_POINTS) {
            GridFault(linkFile, section.pointsPlace,
                      "quadrature takes at most " + std::to_string(MAX_HERMITE_POINTS) + " points");
        }
        const AbilityWeights rule = QuadratureAbilityWeights(section.points, section.mean, section.sd);
        grid.theta = rule.theta;
        grid.weight = rule.weight;
        return;
    }
    if (section.kind == WeightsKind::Normal) {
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
