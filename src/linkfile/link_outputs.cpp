// A link file's findings described for the analysis record: its anchors by
// model key with their logistic-metric parameters, the setting in words and
// the anchors' expected scores for the picture.
#include <cmath>
#include <cstdio>

#include "linkfile/link_file.h"

namespace {

constexpr std::int32_t PICTURE_CURVE_POINTS = 161;   // theta from -4 to 4 in steps of 0.05
constexpr double PICTURE_LOW = -4.0;
constexpr double PICTURE_HIGH = 4.0;

std::string GridWords(const GridSection& grid, const LinkGrid& points) {
    const std::string count = std::to_string(points.theta.size());
    if (!grid.weightsFile.empty()) return "the " + count + " points and weights of " + grid.weightsFile;
    const std::string range = "[" + RoundTripDecimal(grid.low) + ", " + RoundTripDecimal(grid.high) + "]";
    const std::string normal = "N(" + RoundTripDecimal(grid.mean) + ", " + RoundTripDecimal(grid.sd) + "^2)";
    if (grid.kind == WeightsKind::Quadrature) return "Gauss-Hermite quadrature for " + normal + ", " + count + " nodes";
    if (grid.kind == WeightsKind::Normal) return count + " points evenly over " + range + ", weighted by the " + normal + " density";
    return count + " points evenly over " + range + ", weight 1";
}

RecordAnchor Anchor(const MixedItem& item, std::int32_t index) {
    RecordAnchor anchor;
    anchor.row = index + 1;
    anchor.id = item.id;
    anchor.modelKey = ModelName(item.model);
    anchor.categoryCount = CategoryCount(item);
    if (item.model == ItemModel::NRM) {
        anchor.slopes = item.slopes;
        anchor.intercepts = item.intercepts;
        return anchor;
    }
    anchor.a = item.a;
    anchor.D = item.D;
    anchor.b = item.b;
    if (item.model == ItemModel::ThreePL) anchor.c = item.c;
    return anchor;
}

// The expected score of items carried by (A, K) at each theta.
std::vector<double> ScoreCurve(const std::vector<MixedItem>& items, double A, double K,
                               const std::vector<double>& thetas) {
    std::vector<double> curve(thetas.size(), 0.0);
    std::vector<double> p(MAX_ITEM_CATEGORIES);
    for (const MixedItem& item : items) {
        const MixedItem carried = CarriedOnto(item, A, K);
        const std::int32_t m = CategoryCount(carried);
        for (std::size_t i = 0; i < thetas.size(); ++i) {
            CategoryProbabilities(carried, thetas[i], p.data());
            for (std::int32_t h = 1; h < m; ++h) curve[i] += h * p[h];
        }
    }
    return curve;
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

void DescribeLink(const LinkFile& link, const LinkInputs& inputs, const MixedLinkResult& result,
                  LinkRecordInput& record) {
    const MixedLinkProblem& problem = inputs.problem;
    record = LinkRecordInput{};
    record.title = link.title.empty() ? link.fileName : link.title;
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        record.from.push_back(Anchor(problem.fromAnchors[p], inputs.fromIndex[p]));
        record.to.push_back(Anchor(problem.toAnchors[p], inputs.toIndex[p]));
        if (problem.fromAnchors[p].model == ItemModel::NRM) record.nominalAnchors = true;
    }
    for (const ExcludedAnchor& excluded : link.excluded) {
        record.excludedIds.push_back(excluded.id);
        record.excludedReasons.push_back(excluded.reason);
    }
    for (const auto& [table, models] : {std::pair{&inputs.from, &record.fromModelsFromCells},
                                        std::pair{&inputs.to, &record.toModelsFromCells}}) {
        for (std::size_t i = 0; i < table->items.size(); ++i) {
            if (table->modelFromCells[i]) models->push_back(table->items[i].id + " " + ModelName(table->items[i].model));
        }
    }
    record.symmetric = problem.symmetric;
    record.fixA = problem.fixA;
    record.toGrid = problem.toGrid;
    record.toWeights = GridWords(link.toScale, problem.toGrid);
    if (problem.symmetric) {
        record.fromGrid = problem.fromGrid;
        record.fromWeights = GridWords(link.fromScale, problem.fromGrid);
    }
    record.result = result;
    const MixedMethod& chosen = ChosenMethod(result);
    for (std::int32_t i = 0; i < PICTURE_CURVE_POINTS; ++i) {
        record.curveTheta.push_back(PICTURE_LOW + (PICTURE_HIGH - PICTURE_LOW) * i / (PICTURE_CURVE_POINTS - 1));
    }
    record.curveTo = ScoreCurve(problem.toAnchors, 1.0, 0.0, record.curveTheta);
    record.curveFromBefore = ScoreCurve(problem.fromAnchors, 1.0, 0.0, record.curveTheta);
    record.curveFromAfter = ScoreCurve(problem.fromAnchors, chosen.A, chosen.K, record.curveTheta);
}
