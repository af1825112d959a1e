// The text report: the summary of what to use, then the seven sections of the
// linking report, laid out for a reader. It formats the analysis record; a
// value that is not a finite number is written as NaN. This file writes the
// summary and the setting; the other sections are in report_anchors.cpp and
// report_methods.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include "writers/drift_section.h"
#include "writers/equating_tables.h"
#include "writers/link_report.h"
#include "writers/report_sections.h"
#include "writers/setting_words.h"
#include "writers/text_layout.h"

// Builds the whole text report as one string. LinkReportText writes the title lines, then passes
// the string by reference through the summary, the setting and the numbered sections, each
// appending to its end, so the order of the calls is the order on the page. Two questions steer
// much of the wording: whether the slopes are fixed, so that A has no standard error, and whether
// either test has covariances, which moves the errors from brackets in the summary's sentence to
// lines of their own. DRIFT_SECTION supplies the summary's reference, the drift heading and, plus
// one, the equating section.
std::string EstimateText(const CoefficientEstimate& estimate) {
    return "A = " + Number(estimate.A) + "   K = " + Number(estimate.K) + "   criterion = " +
           Number(estimate.criterion, "%.6e");
}

// One test with covariances is enough; the other then counts as known without error, as
// EstimatesInWords says.
bool CovariancesGiven(const LinkAnalysis& analysis) {
    return analysis.setting.fromCovariance || analysis.setting.toCovariance;
}

namespace {

// The drift test's section; the equating's follows it.
constexpr std::int32_t DRIFT_SECTION = 7;
// The setting's labels take this many columns; their text wraps under itself.
constexpr std::size_t LABEL_WIDTH = 17;

// The width is both the label's padding and the indent of wrapped lines. The longest labels, such
// as "Starting values:", have 16 characters, so 17 leaves one blank; a longer label needs a larger
// LABEL_WIDTH.
void Setting(std::string& text, const std::string& label, const std::string& words) {
    Paragraph(text, Left(label, LABEL_WIDTH), words, LABEL_WIDTH);
}

// The tests' item estimates in words: with their covariances, or taken as known.
std::string EstimatesInWords(const LinkAnalysis& analysis) {
    const auto test = [](const char* name, bool given) {
        return std::string(name) + (given ? " test with the covariances of its estimates"
                                          : " test taken as known without error (no covariances given)");
    };
    // With covariances for FROM alone this gives "FROM test with the covariances of its estimates;
    // TO test taken as known without error (no covariances given)".
    return test("FROM", analysis.setting.fromCovariance) + "; " + test("TO", analysis.setting.toCovariance);
}

// The standard errors of what to use, both kinds and their combination, in
// words (a link whose tests have covariances).
void WriteBothErrors(std::string& text, const LinkAnalysis& analysis) {
    const LinkSummary& summary = analysis.summary;
    const bool fixedA = analysis.setting.fixedSlopes;
    // Gives the three lines of errors the same form; with fixed slopes seA is ignored and "A
    // fixed" is printed.
    const auto pair = [&](double seA, double seK) {
        return (fixedA ? std::string("A fixed") : "SE(A) = " + Number(seA)) + ", SE(K) = " + Number(seK);
    };
    // The two kinds of error come from different places, this one from the refined method and the
    // other from the summary, and either can be undefined alone, so each line gives its own
    // reason.
    const EstimationErrors& estimation = Refined(analysis).estimation;
    Line(text, "Standard errors of A and K:");
    // The three labels are each padded by hand to 30 characters, which is also the indent passed
    // for wrapped text; keep the two equal when rewording.
    Paragraph(text, "  from the item estimates:    ",
              estimation.defined ? pair(estimation.seA, estimation.seK) : "none: " + estimation.whyNot, 30);
    Paragraph(text, "  from the choice of anchors: ",
              summary.seDefined ? pair(summary.seA, summary.seK) : "none: " + analysis.jackknife.whyNot, 30);
    // The combination is read from the summary, not worked out here. As a root of the sum of
    // squares, errors of 0.03 and 0.04 would give 0.05.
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
    // Explains the jackknife only when its errors are shown above, and stands in for
    // JACKKNIFE_WORDS, which WriteSummary leaves out when covariances are given.
    if (summary.seDefined) {
        Paragraph(text, "",
                  "Those from the choice of anchors come from a jackknife over the anchor pairs: how much A and K "
                  "depend on which anchors were chosen.",
                  0);
    }
}

// The recommendation is one sentence, grown piece by piece in use. The warnings come after both
// outcomes, so they are written even when no A and K can be recommended.
void WriteSummary(std::string& text, const LinkAnalysis& analysis) {
    const LinkSummary& summary = analysis.summary;
    Heading(text, "Summary: what to use");
    if (!summary.defined) {
        Paragraph(text, "", "No A and K can be recommended: " + summary.whyNot + ".", 0);
    } else {
        const bool fixedA = analysis.setting.fixedSlopes;
        std::string use = std::string("Use the refined ") + LinkMethodName(summary.method) + " minimum: A = " +
                          Number(summary.estimate.A);
        // With covariances the sentence is finished and written inside this branch; the other
        // branches only add a bracket after A and leave K to the block below.
        if (CovariancesGiven(analysis)) {
            // The std::string in the middle is needed: two character pointers cannot be added.
            use += (fixedA ? " (fixed)" : "") + std::string(", K = ") + Number(summary.estimate.K) + ".";
            Paragraph(text, "", use, 0);
            WriteBothErrors(text, analysis);
        } else if (fixedA) {
            // Tested before seDefined, so a fixed A never gets an SE; K can still have one.
            use += " (fixed)";
        } else if (summary.seDefined) {
            use += " (SE " + Number(summary.seA) + ")";
        }
        // Closes the sentence begun above. With fixed slopes and no jackknife it reads "A = ...
        // (fixed), K = ...; no standard error can be given."
        if (!CovariancesGiven(analysis)) {
            use += ", K = " + Number(summary.estimate.K);
            if (summary.seDefined) use += " (SE " + Number(summary.seK) + ")";
            use += summary.seDefined ? "." : "; no standard error can be given.";
            Paragraph(text, "", use, 0);
        }
        // The run may be absent, so it is tested before it is dereferenced. The signed differences
        // are the run minus the refined minimum.
        if (analysis.run) {
            const RunResult& run = *analysis.run;
            Paragraph(text, "",
                      "The run's result (KOV.LIS) lies " + Number(run.distance, "%.2e") + " from it: A " +
                          Number(run.minusRefinedA, "%+.2e") + ", K " + Number(run.minusRefinedK, "%+.2e") + ".",
                      0);
        }
        if (summary.seDefined && !CovariancesGiven(analysis)) Paragraph(text, "", JACKKNIFE_WORDS, 0);
        Paragraph(text, "", DriftSummaryWords(analysis.drift, DRIFT_SECTION), 0);
    }
    if (summary.warnings.empty()) {
        Line(text, "Warnings: none.");
        return;
    }
    Line(text, "Warnings:");
    for (const SummaryWarning& warning : summary.warnings) Paragraph(text, "  - ", warning.text, 4);
}

void WriteSetting(std::string& text, const LinkAnalysis& analysis) {
    const LinkSetting& setting = analysis.setting;
    const SettingWords& words = setting.words;
    Heading(text, "1. Setting");
    Setting(text, "Response model:",
            ModelWords(setting) + " [" + (setting.mixedModels ? "mixed" : ItemModelKey(setting.model)) + "]");
    const std::size_t points = setting.grid.size();
    // front() and back() are undefined on an empty vector, so an empty grid reads "0, from NaN to
    // NaN"; 41 points over -4 to 4 read "41, from -4.0000 to 4.0000".
    const std::string span = std::to_string(points) + ", from " +
                             Number(points ? setting.grid.front() : NOT_A_NUMBER, "%.4f") + " to " +
                             Number(points ? setting.grid.back() : NOT_A_NUMBER, "%.4f");
    Setting(text, "Ability points:", span + " " + words.points);
    Setting(text, "Criterion:", words.criterion);
    Setting(text, "Analysis:", words.analysis);
    Setting(text, "Direction:", words.direction);
    Setting(text, "Metrics:", std::string("FROM test ") + MetricName(setting.fromMetric) + ", TO test " +
                                  MetricName(setting.toMetric) + "; " + words.metricRule);
    if (CovariancesGiven(analysis)) Setting(text, "Item estimates:", EstimatesInWords(analysis));
    Setting(text, "Starting values:", words.startRule);
    Setting(text, "Stopping rule:", words.stoppingRule);
    std::string pairs;
    // Each pair is the FROM item, a hyphen and the TO item, in the order of the record, which is
    // also the numbering of the jackknife's table.
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        pairs += (pairs.empty() ? "" : ", ") + ItemName(analysis.pairs[p].from) + "-" + ItemName(analysis.pairs[p].to);
    }
    Setting(text, "Anchor pairs:", std::to_string(analysis.pairs.size()) + " (FROM item-TO item): " +
                                       (pairs.empty() ? "none" : pairs));
    if (!setting.excludedIds.empty()) {
        std::string excluded;
        for (std::size_t e = 0; e < setting.excludedIds.size(); ++e) {
            // The ids and reasons are parallel lists read with one index, so there must be a
            // reason for every id; an empty one leaves out the brackets.
            excluded += (e == 0 ? "" : ", ") + setting.excludedIds[e] +
                        (setting.excludedReasons[e].empty() ? "" : " (" + setting.excludedReasons[e] + ")");
        }
        Setting(text, "Excluded pairs:", excluded);
    }
    // The same steps serve both tests. The pairs hold pointers, so the lists are not copied, and a
    // test with an empty list gets no line.
    for (const auto& [test, models] :
         {std::pair{"FROM", &setting.fromModelsFromCells}, std::pair{"TO", &setting.toModelsFromCells}}) {
        if (models->empty()) continue;
        // Grouped by model, in the order the models first appear: "2PL: I1, I2; GRM: I5".
        std::vector<std::pair<std::string, std::string>> groups;
        for (const std::string& entry : *models) {
            // An entry is an id, a blank and a model. Splitting at the last blank lets an id
            // contain blanks: "Item 5 GRM" gives "Item 5" and "GRM". A model name must not contain
            // one.
            const std::size_t blank = entry.rfind(' ');
            const std::string id = entry.substr(0, blank);
            const std::string model = entry.substr(blank + 1);
            // A plain search through a vector keeps the order of first appearance, which a sorted
            // map would lose.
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

}  // namespace

std::string LinkReportText(const LinkAnalysis& analysis) {
    std::string text;
    Line(text, analysis.programName + " " + analysis.programVersion + ": linking report");
    Line(text, "Title: " + analysis.setting.title);
    WriteSummary(text, analysis);
    WriteSetting(text, analysis);
    WriteAnchors(text, analysis);
    WriteResult(text, analysis);
    WriteMethods(text, analysis);
    WriteJackknife(text, analysis);
    WriteStability(text, analysis);
    WriteDriftSection(text, analysis, DRIFT_SECTION);
    // The equating section is added only when there is one, as section 7 + 1 = 8.
    if (analysis.equatingPresent) text += EquatingReportSection(analysis.equating, DRIFT_SECTION + 1);
    return text;
}
