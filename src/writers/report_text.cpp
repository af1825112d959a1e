// The text report: the summary of what to use, then the seven sections of the
// linking report, laid out for a reader. It formats the analysis record; a
// value that is not a finite number is written as NaN.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "mathlib/hypotenuse.h"
#include "writers/drift_section.h"
#include "writers/equating_tables.h"
#include "writers/link_report.h"
#include "writers/setting_words.h"
#include "writers/text_layout.h"

namespace {

// The drift test's section; the equating's follows it.
constexpr std::int32_t DRIFT_SECTION = 7;
// The setting's labels take this many columns; their text wraps under itself.
constexpr std::size_t LABEL_WIDTH = 17;

void Setting(std::string& text, const std::string& label, const std::string& words) {
    Paragraph(text, Left(label, LABEL_WIDTH), words, LABEL_WIDTH);
}

// The labels and values of an item's parameters, in the order of its model.
void ParameterColumns(const AnchorItem& item, std::vector<std::string>* labels, std::vector<double>* values) {
    const ItemParameters& parameters = item.parameters;
    const auto add = [&](const std::string& label, double value) {
        if (labels != nullptr) labels->push_back(label);
        if (values != nullptr) values->push_back(value);
    };
    if (item.model == AnchorModel::Nominal) {
        for (std::size_t h = 0; h < parameters.slopes.size(); ++h) add("a" + std::to_string(h + 1), parameters.slopes[h]);
        for (std::size_t h = 0; h < parameters.intercepts.size(); ++h) {
            add("c" + std::to_string(h + 1), parameters.intercepts[h]);
        }
        return;
    }
    add("a", parameters.a);
    if (std::isfinite(parameters.D)) add("D", parameters.D);
    const bool dichotomous = parameters.b.size() == 1 && item.model != AnchorModel::Graded &&
                             item.model != AnchorModel::PartialCredit &&
                             item.model != AnchorModel::GeneralizedPartialCredit;
    for (std::size_t k = 0; k < parameters.b.size(); ++k) {
        add(dichotomous ? std::string("b") : "b" + std::to_string(k + 1), parameters.b[k]);
    }
    if (item.model == AnchorModel::ThreeParameter) add("c", parameters.c);
}

// Pair p's FROM (or TO) item as the report names it: its id in an item table,
// else its number.
std::string ItemLabel(const LinkAnalysis& analysis, std::size_t p, bool from) {
    const std::vector<std::string>& ids = from ? analysis.setting.linkFile.fromIds : analysis.setting.linkFile.toIds;
    if (p < ids.size()) return ids[p];
    return std::to_string(from ? analysis.pairs[p].from.item : analysis.pairs[p].to.item);
}

std::string EstimateText(const CoefficientEstimate& estimate) {
    return "A = " + Number(estimate.A) + "   K = " + Number(estimate.K) + "   criterion = " +
           Number(estimate.criterion, "%.6e");
}

// True when a test's item estimates come with their covariances.
bool CovariancesGiven(const LinkAnalysis& analysis) {
    return analysis.setting.linkFile.fromCovariance || analysis.setting.linkFile.toCovariance;
}

// The tests' item estimates in words: with their covariances, or taken as known.
std::string EstimatesInWords(const LinkAnalysis& analysis) {
    const auto test = [](const char* name, bool given) {
        return std::string(name) + (given ? " test with the covariances of its estimates"
                                          : " test taken as known without error (no covariances given)");
    };
    return test("FROM", analysis.setting.linkFile.fromCovariance) + "; " +
           test("TO", analysis.setting.linkFile.toCovariance);
}

// The standard errors of what to use, both kinds and their combination, in
// words (a link whose tests have covariances).
void WriteBothErrors(std::string& text, const LinkAnalysis& analysis) {
    const LinkSummary& summary = analysis.summary;
    const bool fixedA = analysis.setting.fixedSlopes;
    const auto pair = [&](double seA, double seK) {
        return (fixedA ? std::string("A fixed") : "SE(A) = " + Number(seA)) + ", SE(K) = " + Number(seK);
    };
    const EstimationErrors& estimation = Refined(analysis).estimation;
    Line(text, "Standard errors of A and K:");
    Paragraph(text, "  from the item estimates:    ",
              estimation.defined ? pair(estimation.seA, estimation.seK) : "none: " + estimation.whyNot, 30);
    Paragraph(text, "  from the choice of anchors: ",
              summary.seDefined ? pair(summary.seA, summary.seK) : "none: " + analysis.jackknife.whyNot, 30);
    if (summary.combinedDefined) {
        Paragraph(text, "  both, taken as independent: ",
                  pair(summary.combinedSeA, summary.combinedSeK) +
                      " (root of the sum of squares)",
                  30);
    }
    Paragraph(text, "",
              "The errors from the item estimates carry the covariances of the calibrations' estimates to A and K "
              "(the delta method): " + EstimatesInWords(analysis) + ".",
              0);
    if (summary.seDefined) {
        Paragraph(text, "",
                  "Those from the choice of anchors come from a jackknife over the anchor pairs: how much A and K "
                  "depend on which anchors were chosen.",
                  0);
    }
}

void WriteSummary(std::string& text, const LinkAnalysis& analysis, const SettingWords& words) {
    const LinkSummary& summary = analysis.summary;
    Heading(text, "Summary: what to use");
    if (!summary.defined) {
        Paragraph(text, "", "No A and K can be recommended: " + summary.whyNot + ".", 0);
    } else {
        const bool fixedA = analysis.setting.fixedSlopes;
        std::string use = std::string("Use the refined ") + LinkMethodName(summary.method) + " minimum: A = " +
                          Number(summary.estimate.A);
        if (CovariancesGiven(analysis)) {
            use += (fixedA ? " (fixed)" : "") + std::string(", K = ") + Number(summary.estimate.K) + ".";
            Paragraph(text, "", use, 0);
            WriteBothErrors(text, analysis);
        } else if (fixedA) {
            use += " (fixed)";
        } else if (summary.seDefined) {
            use += " (SE " + Number(summary.seA) + ")";
        }
        if (!CovariancesGiven(analysis)) {
            use += ", K = " + Number(summary.estimate.K);
            if (summary.seDefined) use += " (SE " + Number(summary.seK) + ")";
            use += summary.seDefined ? "." : "; no standard error can be given.";
            Paragraph(text, "", use, 0);
        }
        if (analysis.run.present) {
            const double distance = Hypotenuse(summary.runMinusA, summary.runMinusK);
            Paragraph(text, "",
                      "The run's result (KOV.LIS) lies " + Number(distance, "%.2e") + " from it: A " +
                          Number(summary.runMinusA, "%+.2e") + ", K " + Number(summary.runMinusK, "%+.2e") + ".",
                      0);
        }
        if (summary.seDefined && !CovariancesGiven(analysis)) Paragraph(text, "", words.jackknife, 0);
        Paragraph(text, "", DriftSummaryWords(analysis.drift, DRIFT_SECTION), 0);
    }
    if (summary.warnings.empty()) {
        Line(text, "Warnings: none.");
        return;
    }
    Line(text, "Warnings:");
    for (const SummaryWarning& warning : summary.warnings) Paragraph(text, "  - ", warning.text, 4);
}

void WriteSetting(std::string& text, const LinkAnalysis& analysis, const SettingWords& words) {
    const LinkSetting& setting = analysis.setting;
    Heading(text, "1. Setting");
    Setting(text, "Response model:",
            words.model + " [" + (setting.mixedModels ? "mixed" : AnchorModelKey(setting.model)) + "]");
    const std::size_t points = setting.grid.size();
    const double step = points >= 2 ? (setting.grid.back() - setting.grid.front()) / (points - 1) : NOT_A_NUMBER;
    const bool unitWeights = std::all_of(setting.weights.begin(), setting.weights.end(), [](double w) { return w == 1.0; });
    const std::string span = std::to_string(points) + ", from " +
                             Number(points ? setting.grid.front() : NOT_A_NUMBER, "%.4f") + " to " +
                             Number(points ? setting.grid.back() : NOT_A_NUMBER, "%.4f");
    if (setting.linkFile.present) {
        Setting(text, "Ability points:", span + " on the TO scale: " + setting.linkFile.weights);
    } else {
        Setting(text, "Ability points:", span + " in steps of " + Number(step, "%.4f") +
                                             (unitWeights ? "; every point has weight 1" : "; weighted"));
    }
    Setting(text, "Criterion:", words.criterion);
    Setting(text, "Analysis:", words.doubleCriterion);
    Setting(text, "Direction:", words.direction);
    Setting(text, "Metrics:", std::string("FROM test ") + MetricName(setting.fromMetric) + ", TO test " +
                                  MetricName(setting.toMetric) + "; " + words.metricRule);
    if (CovariancesGiven(analysis)) Setting(text, "Item estimates:", EstimatesInWords(analysis));
    Setting(text, "Starting values:", words.startRule);
    Setting(text, "Stopping rule:", words.stoppingRule);
    std::string pairs;
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        pairs += (pairs.empty() ? "" : ", ") + ItemLabel(analysis, p, true) + "-" + ItemLabel(analysis, p, false);
    }
    Setting(text, "Anchor pairs:", std::to_string(analysis.pairs.size()) + " (FROM item-TO item): " +
                                       (pairs.empty() ? "none" : pairs));
    const LinkFileSetting& file = setting.linkFile;
    if (!file.excludedIds.empty()) {
        std::string excluded;
        for (std::size_t e = 0; e < file.excludedIds.size(); ++e) {
            excluded += (e == 0 ? "" : ", ") + file.excludedIds[e] +
                        (file.excludedReasons[e].empty() ? "" : " (" + file.excludedReasons[e] + ")");
        }
        Setting(text, "Excluded pairs:", excluded);
    }
    for (const auto& [test, models] : {std::pair{"FROM", &file.fromModelsFromCells}, std::pair{"TO", &file.toModelsFromCells}}) {
        if (models->empty()) continue;
        // Grouped by model, in the order the models first appear: "2PL: I1, I2; GRM: I5".
        std::vector<std::pair<std::string, std::string>> groups;
        for (const std::string& entry : *models) {
            const std::size_t blank = entry.rfind(' ');
            const std::string id = entry.substr(0, blank);
            const std::string model = entry.substr(blank + 1);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == model; });
            if (group == groups.end()) {
                groups.push_back({model, id});
            } else {
                group->second += ", " + id;
            }
        }
        std::string list;
        for (const auto& [model, ids] : groups) list += (list.empty() ? "" : "; ") + model + ": " + ids;
        Setting(text, "Models by cells:", std::string(test) + " items without a model, by the cells they fill: " + list);
    }
}

// The widest line of a report.
constexpr std::size_t REPORT_WIDTH = 100;
// Values a line of the anchors' table holds: a wider table is written in blocks
// of this many columns, each with its own header, as a listing would.
constexpr std::size_t VALUES_PER_BLOCK = 8;

// The columns first ... first + count of an item's values (fewer where it has fewer).
void WriteParameterRow(std::string& text, const std::string& lead, const AnchorItem& item, bool mixed,
                       std::size_t first, std::size_t count) {
    std::vector<std::string> labels;
    std::vector<double> values;
    if (item.item != 0) ParameterColumns(item, &labels, &values);
    std::string row = lead;
    if (mixed) {
        // Models of their own: each value with its name, on as many lines as they need.
        row += "  " + Left(AnchorModelKey(item.model), 5);
        for (std::size_t v = 0; v < values.size(); ++v) {
            const std::string value = " " + labels[v] + " = " + Number(values[v], "%.4f");
            if (row.size() + value.size() > REPORT_WIDTH) {
                Line(text, row);
                row = std::string(lead.size() + 7, ' ');
            }
            row += value;
        }
    } else {
        for (std::size_t v = first; v < values.size() && v < first + count; ++v) row += Right(Number(values[v], "%.4f"), 10);
    }
    Line(text, row);
}

void WriteAnchors(std::string& text, const LinkAnalysis& analysis) {
    Heading(text, analysis.setting.linkFile.present
                      ? "2. Anchor parameters as their tables give them (a with its scaling constant D)"
                      : "2. Anchor parameters as the criterion used them (logistic metric)");
    if (analysis.pairs.empty()) {
        Line(text, "No anchor pairs.");
        return;
    }
    std::vector<std::string> labels;
    for (const AnchorPair& pair : analysis.pairs) {
        for (const AnchorItem* item : {&pair.from, &pair.to}) {
            std::vector<std::string> own;
            ParameterColumns(*item, &own, nullptr);
            if (item->item != 0 && own.size() > labels.size()) labels = own;
        }
    }
    const bool mixed = analysis.setting.mixedModels;
    const std::size_t blocks = mixed || labels.empty() ? 1 : (labels.size() + VALUES_PER_BLOCK - 1) / VALUES_PER_BLOCK;
    std::int32_t flagged = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t first = block * VALUES_PER_BLOCK;
        std::string header = "Pair  Test   Item";
        if (mixed) {
            header += "  model and parameters";
        } else {
            for (std::size_t v = first; v < labels.size() && v < first + VALUES_PER_BLOCK; ++v) {
                header += Right(labels[v], 10);
            }
        }
        if (block > 0) Line(text, "");
        Line(text, header);
        const bool last = block + 1 == blocks;
        for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
            const AnchorPair& pair = analysis.pairs[p];
            WriteParameterRow(text, Right(std::to_string(p + 1), 4) + "  FROM " + Right(ItemLabel(analysis, p, true), 6),
                              pair.from, mixed, first, VALUES_PER_BLOCK);
            WriteParameterRow(text, "      TO   " + Right(ItemLabel(analysis, p, false), 6), pair.to, mixed, first,
                              VALUES_PER_BLOCK);
            if (!last) continue;
            for (const std::string& flag : pair.flags) Line(text, "      ! " + flag);
            if (!pair.flags.empty()) flagged = flagged + 1;
        }
    }
    Line(text, flagged == 0 ? "No parameter is flagged."
                            : std::to_string(flagged) + " pair(s) flagged (!): check the record format typed for "
                                                        "the item files.");
}

void WriteResult(std::string& text, const LinkAnalysis& analysis, const SettingWords& words) {
    const RunResult& run = analysis.run;
    const MethodResult& refined = Refined(analysis);
    Heading(text, "3. Result of the run and the refined minimum");
    if (run.present) {
        Line(text, "The run (single precision, as in KOV.LIS):");
        Line(text, "  start:   " + EstimateText({run.startA, run.startK, run.startCriterion}));
        Line(text, "  result:  " + EstimateText({run.A, run.K, run.criterion}));
        Paragraph(text, "  iterations: " + std::to_string(run.iterations) + "; ended: ", words.endedWords, 4);
    }
    Line(text, "The refined minimum (the same criterion in double precision, to a stationary point):");
    if (!refined.defined) {
        Paragraph(text, "  not available: ", refined.whyNot, 4);
        return;
    }
    Line(text, "  refined: " + EstimateText(refined.estimate));
    if (refined.beyondRunCutOff) {
        Paragraph(text, "  ", "here some anchor's exponent passes the run's cut-off: the run's own criterion may "
                              "not share this minimum", 4);
    }
    if (!run.present) return;
    const double dA = run.A - refined.estimate.A;
    const double dK = run.K - refined.estimate.K;
    // In three significant digits: the differences are often below the 1e-6 that
    // six fixed decimals would show.
    Line(text, "  the run's result minus the refined minimum: A " + Number(dA, "%+.2e") + ", K " +
                   Number(dK, "%+.2e") + "; distance " + Number(std::sqrt(dA * dA + dK * dK), "%.2e"));
}

void WriteMethods(std::string& text, const LinkAnalysis& analysis) {
    Heading(text, "4. Four methods side by side (double precision, the same anchors and grid)");
    const bool errors = CovariancesGiven(analysis);
    Line(text, Left("Method", 15) + Right("A") + Right("K") + (errors ? Right("SE(A)") + Right("SE(K)") : "") +
                   Right("criterion", 15));
    for (std::int32_t m = 0; m < LINK_METHOD_COUNT; ++m) {
        const LinkMethod method = static_cast<LinkMethod>(m);
        const MethodResult& result = Method(analysis, method);
        const std::string lead = Left(LinkMethodName(method), 15);
        if (!result.defined) {
            Paragraph(text, lead + "not defined: ", result.whyNot, 15);
            continue;
        }
        std::string row = lead + Right(Number(result.estimate.A)) + Right(Number(result.estimate.K));
        if (errors) {
            const EstimationErrors& estimation = result.estimation;
            row += estimation.defined ? Right(analysis.setting.fixedSlopes ? "fixed" : Number(estimation.seA)) +
                                            Right(Number(estimation.seK))
                                      : Right("-") + Right("-");
        }
        const bool criterionMethod = method == LinkMethod::Haebara || method == LinkMethod::StockingLord;
        if (criterionMethod) row += Right(Number(result.estimate.criterion, "%.6e"), 15);
        if (method == analysis.setting.criterion) {
            row += analysis.setting.linkFile.present ? "  (carries the result)" : "  (the run's criterion, refined)";
        }
        Line(text, row);
    }
    Paragraph(text, "", analysis.setting.linkFile.present
                            ? "Each criterion is the method's own: Haebara's compares the anchors' category "
                              "probabilities, Stocking-Lord's their expected scores."
                            : analysis.setting.model == AnchorModel::Nominal
                            ? "The criterion is the program's: it compares category probabilities, so it is of the "
                              "Haebara kind."
                            : "Each criterion is the method's own: Haebara's compares item response probabilities, "
                              "Stocking-Lord's (the run's) expected scores.",
              0);
    if (errors) {
        Paragraph(text, "",
                  "SE(A) and SE(K) are those from the item estimates (the delta method: the characteristic-curve "
                  "methods through their minimum, the moment methods through their formulas); only the method "
                  "that carries the result has a jackknife (section 5).",
                  0);
    }
}

void WriteJackknife(std::string& text, const LinkAnalysis& analysis, const SettingWords& words) {
    const JackknifeResult& jackknife = analysis.jackknife;
    Heading(text, "5. Linking error and each anchor's influence (jackknife over the anchor pairs)");
    if (!jackknife.defined) {
        Paragraph(text, "", "No linking error can be given: " + jackknife.whyNot + ".", 0);
        return;
    }
    const std::string seA = analysis.setting.fixedSlopes ? "A is fixed at 1" : "SE(A) = " + Number(jackknife.seA);
    Line(text, std::string("Method ") + LinkMethodKey(analysis.setting.criterion) + ", n = " +
                   std::to_string(jackknife.n) + " pairs: " + seA + ", SE(K) = " + Number(jackknife.seK));
    // Said once: in the summary, when it gives the standard errors.
    if (!analysis.summary.seDefined) Paragraph(text, "", words.jackknife, 0);
    Paragraph(text, "", "change: the estimate without the pair minus the estimate with every pair.", 0);
    Paragraph(text, "",
              "stat: how far the pair's change lies from the mean of the other pairs' changes, in standard "
              "deviations of theirs. These measure each pair's influence on the link, not drift: an informative "
              "anchor moves the link most whether or not it drifted (the drift test is section 7).",
              0);
    const bool shares = std::any_of(analysis.pairs.begin(), analysis.pairs.end(),
                                    [](const AnchorPair& pair) { return std::isfinite(pair.share); });
    Paragraph(text, "", shares ? "share: the pair's part of the criterion at the refined minimum; the shares add to "
                                 "1, and a pair whose misfit offsets the others' has a negative share."
                               : "share: none is given, the criterion at the refined minimum is at rounding level.",
              0);
    Line(text, "Pair   FROM    TO" + Right("A without", 12) + Right("K without", 12) + Right("change A", 12) +
                   Right("change K", 12) + Right("stat A", 8) + Right("stat K", 8) + Right("share", 9));
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        const std::string statA = analysis.setting.fixedSlopes ? "" : Number(pair.statisticA, "%.2f");
        Line(text, Right(std::to_string(p + 1), 4) + Right(ItemLabel(analysis, p, true), 7) +
                       Right(ItemLabel(analysis, p, false), 6) + Right(Number(pair.leaveOutA), 12) +
                       Right(Number(pair.leaveOutK), 12) + Right(Number(pair.changeA, "%+.6f"), 12) +
                       Right(Number(pair.changeK, "%+.6f"), 12) + Right(statA, 8) +
                       Right(Number(pair.statisticK, "%.2f"), 8) +
                       Right(std::isfinite(pair.share) ? Number(pair.share, "%.4f") : "", 9));
    }
}

void WriteStability(std::string& text, const LinkAnalysis& analysis) {
    const StabilityResult& stability = analysis.stability;
    Heading(text, "6. A check for other minima");
    if (!stability.done) {
        Line(text, "No minima were computed.");
        return;
    }
    Line(text, "The criterion minimised in double precision from each start:");
    for (const StabilityStart& start : stability.starts) {
        std::string line = "  " + Left(start.label + ":", 21) + "A = " + Right(Number(start.start.A), 10) +
                           "  K = " + Right(Number(start.start.K), 10) + "  -> ";
        if (start.minimum) {
            Line(text, line + "A = " + Number(start.reached.A) + ", K = " + Number(start.reached.K));
        } else {
            Paragraph(text, line, start.whyNot, 6);
        }
    }
    Line(text, "Distinct minima, lowest first:");
    for (const MethodResult& minimum : stability.minima) {
        Line(text, "  " + EstimateText(minimum.estimate) + (minimum.beyondRunCutOff ? "  (beyond the run's cut-off)" : ""));
    }
    if (std::any_of(stability.minima.begin(), stability.minima.end(),
                    [](const MethodResult& minimum) { return minimum.beyondRunCutOff; })) {
        Paragraph(text, "", "Beyond the run's cut-off: some anchor's exponent passes it there, so the run's own "
                            "criterion may not share that minimum.", 0);
    }
    Line(text, stability.runIsLowest ? "The refined minimum is the lowest minimum found."
                                     : "The refined minimum is NOT the lowest minimum found.");
}

}  // namespace

std::string LinkReportText(const LinkAnalysis& analysis) {
    const SettingWords words = DescribeSetting(analysis);
    std::string text;
    Line(text, analysis.programName + " " + analysis.programVersion + ": linking report");
    Line(text, "Title: " + analysis.setting.title);
    WriteSummary(text, analysis, words);
    WriteSetting(text, analysis, words);
    WriteAnchors(text, analysis);
    WriteResult(text, analysis, words);
    WriteMethods(text, analysis);
    WriteJackknife(text, analysis, words);
    WriteStability(text, analysis);
    WriteDriftSection(text, analysis, DRIFT_SECTION);
    if (analysis.equatingPresent) text += EquatingReportSection(analysis.equating, DRIFT_SECTION + 1);
    return text;
}
