// The report of a link file (text and JSON) and its picture, formatted from
// the link's analysis.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>

#include "linkfile/link_file.h"
#include "options/options.h"
#include "plot/svg_picture.h"

namespace {

constexpr std::int32_t PICTURE_CURVE_POINTS = 161;   // theta from -4 to 4 in steps of 0.05
constexpr double EQUATING_PANEL_HEIGHT = 460.0;       // the equating's panel under the bars

std::string Scientific(double value) {
    if (!std::isfinite(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.6e", value);
    return text;
}

std::string MethodKey(LinkMethod method) { return method == LinkMethod::Haebara ? "HB" : "SL"; }

std::string GridWords(const GridSection& grid, const LinkGrid& points) {
    const std::string count = std::to_string(points.theta.size());
    if (!grid.weightsFile.empty()) return "the " + count + " points and weights of " + grid.weightsFile;
    const std::string range = "[" + ShortestDecimal(grid.low) + ", " + ShortestDecimal(grid.high) + "]";
    const std::string normal = "N(" + ShortestDecimal(grid.mean) + ", " + ShortestDecimal(grid.sd) + "^2)";
    if (grid.weights == "quadrature") return "Gauss-Hermite quadrature for " + normal + ", " + count + " nodes";
    if (grid.weights == "normal") return count + " points evenly over " + range + ", weighted by the " + normal + " density";
    return count + " points evenly over " + range + ", weight 1";
}

std::string GridKind(const GridSection& grid) { return grid.weightsFile.empty() ? grid.weights : "file"; }

// How many anchors of each model, as "3PL 6, GRM 2".
std::string AnchorModels(const MixedLinkProblem& problem) {
    std::map<std::string, std::int32_t> counts;
    std::vector<std::string> order;
    for (const MixedItem& item : problem.fromAnchors) {
        const std::string name = ModelName(item.model);
        if (counts[name]++ == 0) order.push_back(name);
    }
    std::string text;
    for (const std::string& name : order) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(counts[name]);
    return text;
}

bool AnyNominal(const MixedLinkProblem& problem) {
    for (const MixedItem& item : problem.fromAnchors) {
        if (item.model == ItemModel::NRM) return true;
    }
    return false;
}

struct MethodRow {
    const char* key;
    const char* words;
    const MixedMethod* method;
};

std::vector<MethodRow> MethodRows(const MixedLinkResult& result) {
    return {{"MM", "mean/mean", &result.meanMean},
            {"MS", "mean/sigma", &result.meanSigma},
            {"HB", "Haebara", &result.haebara},
            {"SL", "Stocking-Lord", &result.stockingLord}};
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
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

std::string LinkReportText(const LinkFile& link, const LinkInputs& inputs, const MixedLinkResult& result,
                           const EquatingResult& equating) {
    const MixedLinkProblem& problem = inputs.problem;
    const MixedMethod& chosen = ChosenMethod(result);
    std::string text;
    text += std::string(PROGRAM_NAME) + " " + std::string(ProgramVersion()) + " linking report\n\n";
    if (!link.title.empty()) text += "Title:      " + link.title + "\n";
    text += "Link file:  " + link.fileName + "\n";
    text += "FROM test:  " + inputs.from.csv.fileName + " (" + std::to_string(inputs.from.items.size()) + " items)\n";
    text += "TO test:    " + inputs.to.csv.fileName + " (" + std::to_string(inputs.to.items.size()) + " items)\n";
    text += "Anchors:    " + std::to_string(problem.fromAnchors.size()) + " pairs (" + AnchorModels(problem) + ")\n";
    text += "Criteria:   " + std::string(problem.symmetric ? "symmetric (onto the TO scale and onto the FROM scale)"
                                                            : "one way (FROM carried onto the TO scale)") + "\n";
    text += "TO scale:   " + GridWords(link.toScale, problem.toGrid) + "\n";
    if (problem.symmetric) text += "FROM scale: " + GridWords(link.fromScale, problem.fromGrid) + "\n";
    text += "Slope A:    " + std::string(problem.fixA ? "held at 1" : "free") + "\n";
    text += "Start:      " + result.startRule + ": A = " + Fixed6(result.startA) + ", K = " + Fixed6(result.startK) +
            "\n\n";

    text += "Method          A            K            criterion      iterations\n";
    for (const MethodRow& row : MethodRows(result)) {
        const MixedMethod& m = *row.method;
        if (!m.defined) {
            text += Padded(row.words, 16) + "not defined: " + m.whyNot + "\n";
            continue;
        }
        const bool iterative = std::isfinite(m.criterion);
        text += Padded(row.words, 16) + Padded(Fixed6(m.A), 13) + Padded(Fixed6(m.K), 13) +
                Padded(iterative ? Scientific(m.criterion) : "-", 15) + (iterative ? std::to_string(m.iterations) : "-") +
                "\n";
    }
    text += "\nThe outputs carry the " + MethodKey(result.chosen) + " constants: A = " + Fixed6(chosen.A) +
            ", K = " + Fixed6(chosen.K) + "\n";
    if (AnyNominal(problem)) {
        text += "Note: SL scores the categories of every item 0 ... m - 1, nominal items included; a nominal\n"
                "item's scores are a convention, not an order.\n";
    }

    text += "\nAnchor pairs, " + MethodKey(result.chosen) + " without each pair (* marked):\n";
    text += "  pair  FROM        TO          model  categories  A without    K without\n";
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        const MixedItem& from = problem.fromAnchors[p];
        const MixedPairOutcome& outcome = result.pairs.empty() ? MixedPairOutcome{} : result.pairs[p];
        text += std::string(outcome.marked ? "* " : "  ") + Padded(std::to_string(p + 1), 6) + Padded(from.id, 12) +
                Padded(problem.toAnchors[p].id, 12) + Padded(ModelName(from.model), 7) +
                Padded(std::to_string(CategoryCount(from)), 12) + Padded(Fixed6(outcome.leaveOutA), 13) +
                Fixed6(outcome.leaveOutK) + "\n";
    }
    const MixedJackknife& jackknife = result.jackknife;
    if (jackknife.defined) {
        text += "Jackknife over " + std::to_string(jackknife.n) + " pairs: SE(A) = " + Fixed6(jackknife.seA) +
                ", SE(K) = " + Fixed6(jackknife.seK) + "\n";
        text += jackknife.marking
                    ? "A pair is marked when its A or K without it lies more than 3 sd of the other pairs' from their mean.\n"
                    : "No pair is marked: marking needs at least " + std::to_string(MARKING_MIN_PAIRS) + " pairs.\n";
    } else {
        text += "Jackknife: not defined: " + jackknife.whyNot + "\n";
    }
    const MixedStability& stability = result.stability;
    text += "\nOther minima of " + MethodKey(result.chosen) + " from " + std::to_string(stability.starts) +
            " starts: " + std::to_string(stability.minima.size()) + " distinct\n";
    for (const MixedMinimum& minimum : stability.minima) {
        text += "  A = " + Fixed6(minimum.A) + ", K = " + Fixed6(minimum.K) + ", criterion " +
                Scientific(minimum.value) + "\n";
    }
    text += stability.chosenIsLowest ? "The chosen minimum is the lowest found.\n"
                                     : "A lower minimum than the chosen one was found.\n";
    if (link.equateGiven) text += EquatingReportSection(equating, 0);
    return text;
}

std::string LinkReportJson(const LinkFile& link, const LinkInputs& inputs, const MixedLinkResult& result,
                           const EquatingResult& equating) {
    using nlohmann::json;
    const MixedLinkProblem& problem = inputs.problem;
    auto number = [](double value) { return std::isfinite(value) ? json(value) : json(nullptr); };
    json document;
    document["program"] = {{"name", std::string(PROGRAM_NAME)}, {"version", std::string(ProgramVersion())}};
    document["title"] = link.title;
    document["linkFile"] = link.fileName;
    document["from"] = {{"items", inputs.from.csv.fileName}, {"itemCount", inputs.from.items.size()}};
    document["to"] = {{"items", inputs.to.csv.fileName}, {"itemCount", inputs.to.items.size()}};
    auto grid = [&](const GridSection& section, const LinkGrid& points) {
        return json{{"weights", GridKind(section)}, {"theta", points.theta}, {"weight", points.weight}};
    };
    json setting = {{"method", MethodKey(result.chosen)},
                    {"symmetric", problem.symmetric},
                    {"fixA", problem.fixA},
                    {"start", {{"A", result.startA}, {"K", result.startK}, {"rule", result.startRule}}},
                    {"toScale", grid(link.toScale, problem.toGrid)}};
    if (problem.symmetric) setting["fromScale"] = grid(link.fromScale, problem.fromGrid);
    document["setting"] = setting;
    json methods = json::object();
    for (const MethodRow& row : MethodRows(result)) {
        const MixedMethod& m = *row.method;
        json entry = {{"defined", m.defined}};
        if (m.defined) {
            entry["A"] = number(m.A);
            entry["K"] = number(m.K);
            if (std::isfinite(m.criterion)) {
                entry["criterion"] = m.criterion;
                entry["iterations"] = m.iterations;
            }
        } else {
            entry["whyNot"] = m.whyNot;
        }
        methods[row.key] = entry;
    }
    document["methods"] = methods;
    document["chosen"] = {{"method", MethodKey(result.chosen)},
                          {"A", number(ChosenMethod(result).A)},
                          {"K", number(ChosenMethod(result).K)}};
    json pairs = json::array();
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        const MixedPairOutcome& outcome = result.pairs.empty() ? MixedPairOutcome{} : result.pairs[p];
        pairs.push_back({{"from", problem.fromAnchors[p].id},
                         {"to", problem.toAnchors[p].id},
                         {"model", ModelName(problem.fromAnchors[p].model)},
                         {"categories", CategoryCount(problem.fromAnchors[p])},
                         {"leaveOutA", number(outcome.leaveOutA)},
                         {"leaveOutK", number(outcome.leaveOutK)},
                         {"marked", outcome.marked}});
    }
    document["pairs"] = pairs;
    const MixedJackknife& jackknife = result.jackknife;
    document["jackknife"] = jackknife.defined
                                ? json{{"defined", true}, {"n", jackknife.n}, {"seA", number(jackknife.seA)},
                                       {"seK", number(jackknife.seK)}, {"marking", jackknife.marking}}
                                : json{{"defined", false}, {"whyNot", jackknife.whyNot}};
    json minima = json::array();
    for (const MixedMinimum& minimum : result.stability.minima) {
        minima.push_back({{"A", minimum.A}, {"K", minimum.K}, {"criterion", minimum.value}});
    }
    document["stability"] = {{"starts", result.stability.starts},
                             {"minima", minima},
                             {"chosenIsLowest", result.stability.chosenIsLowest}};
    document["nominalScoresAreConvention"] = AnyNominal(problem);
    if (link.equateGiven) document["equating"] = EquatingJson(equating);
    return document.dump(2) + "\n";
}

std::string LinkPictureSvg(const LinkFile& link, const LinkInputs& inputs, const MixedLinkResult& result,
                           const EquatingResult& equating) {
    const MixedLinkProblem& problem = inputs.problem;
    const MixedMethod& chosen = ChosenMethod(result);
    LinkPicture picture;
    picture.title = link.title.empty() ? link.fileName : link.title;
    picture.modelName = "anchors " + AnchorModels(problem) + ", " + MethodKey(result.chosen) +
                        (problem.symmetric ? " symmetric" : "");
    picture.A = chosen.A;
    picture.K = chosen.K;
    picture.criterion = chosen.criterion;
    picture.programName = std::string(PROGRAM_NAME);
    picture.programVersion = std::string(ProgramVersion());
    for (std::int32_t i = 0; i < PICTURE_CURVE_POINTS; ++i) {
        picture.theta.push_back(PICTURE_THETA_LOW +
                                (PICTURE_THETA_HIGH - PICTURE_THETA_LOW) * i / (PICTURE_CURVE_POINTS - 1));
    }
    picture.toCurve = ScoreCurve(problem.toAnchors, 1.0, 0.0, picture.theta);
    picture.fromBeforeCurve = ScoreCurve(problem.fromAnchors, 1.0, 0.0, picture.theta);
    picture.fromAfterCurve = ScoreCurve(problem.fromAnchors, chosen.A, chosen.K, picture.theta);
    picture.curveAxisTitle = "expected score of the anchors";
    PreparedLink prepared;
    PrepareLink(problem, prepared);
    picture.gridPoints = problem.toGrid.theta;
    MixedCriterion<double>(prepared, result.chosen, 1.0, 0.0, -1, nullptr, nullptr, &picture.contributionBefore);
    MixedCriterion<double>(prepared, result.chosen, chosen.A, chosen.K, -1, nullptr, nullptr,
                           &picture.contributionAfter);
    // The marking compares each pair with the others, so no one threshold is drawn.
    picture.thresholdA = MIXED_NOT_A_NUMBER;
    picture.thresholdK = MIXED_NOT_A_NUMBER;
    if (result.jackknife.defined) {
        for (std::size_t p = 0; p < result.pairs.size(); ++p) {
            PictureBar bar;
            bar.fromItem = inputs.fromIndex[p] + 1;
            bar.toItem = inputs.toIndex[p] + 1;
            bar.changeA = result.pairs[p].leaveOutA - chosen.A;
            bar.changeK = result.pairs[p].leaveOutK - chosen.K;
            bar.marked = result.pairs[p].marked;
            picture.bars.push_back(bar);
        }
    } else {
        picture.barsEmptyText = "No jackknife: " + result.jackknife.whyNot;
    }
    if (link.equateGiven) {
        // The equating's panel goes below the others, in the box the layout gives it.
        picture.extraPanelHeight = EQUATING_PANEL_HEIGHT;
        picture.extraPanel = EquatingSvgPanel(equating, LayOutLinkPicture(picture).extraPanelBox, 4);
        picture.extraPanelDescription = EquatingSvgDescription(equating, 4);
    }
    return RenderLinkPicture(picture);
}
