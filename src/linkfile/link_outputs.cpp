// What the link problem tells the record of a link file: its title, the
// criterion and start it asks for, each anchor's row, the anchors it
// excludes, the models its tables' cells decided, and each scale's points and
// weights in words.
#include <cmath>
#include <cstdio>

#include "linkfile/link_file.h"

namespace {

std::string GridWords(const GridSection& grid, const LinkGrid& points) {
    const std::string count = std::to_string(points.theta.size());
    if (!grid.weightsFile.empty()) return "the " + count + " points and weights of " + grid.weightsFile;
    const std::string range = "[" + RoundTripDecimal(grid.low) + ", " + RoundTripDecimal(grid.high) + "]";
    const std::string normal = "N(" + RoundTripDecimal(grid.mean) + ", " + RoundTripDecimal(grid.sd) + "^2)";
    if (grid.kind == WeightsKind::Quadrature) return "Gauss-Hermite quadrature for " + normal + ", " + count + " nodes";
    if (grid.kind == WeightsKind::Normal) return count + " points evenly over " + range + ", weighted by the " + normal + " density";
    return count + " points evenly over " + range + ", weight 1";
}

}  // namespace

std::string Fixed6(double value) {
    if (!std::isfinite(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string result = text;
    if (result == "-0.000000") result = "0.000000";
    return result;
}

void CompleteLinkProblem(const LinkFile& link, LinkInputs& inputs) {
    MixedLinkProblem& problem = inputs.problem;
    problem.title = link.title.empty() ? link.fileName : link.title;
    problem.criterion = link.method;
    problem.startGiven = link.startGiven;
    problem.startA = link.startA;
    problem.startK = link.startK;
    problem.fromRows.clear();
    problem.toRows.clear();
    for (const std::int32_t index : inputs.fromIndex) problem.fromRows.push_back(index + 1);
    for (const std::int32_t index : inputs.toIndex) problem.toRows.push_back(index + 1);
    problem.excludedIds.clear();
    problem.excludedReasons.clear();
    for (const ExcludedAnchor& excluded : link.excluded) {
        problem.excludedIds.push_back(excluded.id);
        problem.excludedReasons.push_back(excluded.reason);
    }
    problem.fromModelsFromCells.clear();
    problem.toModelsFromCells.clear();
    for (const auto& [table, models] : {std::pair{&inputs.from, &problem.fromModelsFromCells},
                                        std::pair{&inputs.to, &problem.toModelsFromCells}}) {
        for (std::size_t i = 0; i < table->items.size(); ++i) {
            if (table->modelFromCells[i]) models->push_back(table->items[i].id + " " + ItemModelKey(table->items[i].model));
        }
    }
    problem.toGridWords = GridWords(link.toScale, problem.toGrid);
    if (problem.symmetric) problem.fromGridWords = GridWords(link.fromScale, problem.fromGrid);
    problem.drift = link.drift;
    problem.driftRounds.clear();
}
