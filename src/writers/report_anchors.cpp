// The text report's anchors and the result of the run and the refined
// minimum: each pair's parameters by name, in blocks of columns where they
// are many, or each with its name where the models are mixed.
#include <cmath>
#include <string>
#include <vector>

#include "writers/report_sections.h"
#include "writers/setting_words.h"
#include "writers/text_layout.h"

namespace {

// The labels and values of an item's parameters, in the order of its model.
void ParameterColumns(const AnchorItem& item, std::vector<std::string>* labels, std::vector<double>* values) {
    const ItemParameters& parameters = item.parameters;
    const auto add = [&](const std::string& label, double value) {
        if (labels != nullptr) labels->push_back(label);
        if (values != nullptr) values->push_back(value);
    };
    if (item.model == ItemModel::NRM) {
        for (std::size_t h = 0; h < parameters.slopes.size(); ++h) add("a" + std::to_string(h + 1), parameters.slopes[h]);
        for (std::size_t h = 0; h < parameters.intercepts.size(); ++h) {
            add("c" + std::to_string(h + 1), parameters.intercepts[h]);
        }
        return;
    }
    add("a", parameters.a);
    if (std::isfinite(parameters.D)) add("D", parameters.D);
    const bool dichotomous = parameters.b.size() == 1 && item.model != ItemModel::GRM &&
                             item.model != ItemModel::PCM &&
                             item.model != ItemModel::GPCM;
    for (std::size_t k = 0; k < parameters.b.size(); ++k) {
        add(dichotomous ? std::string("b") : "b" + std::to_string(k + 1), parameters.b[k]);
    }
    if (item.model == ItemModel::ThreePL) add("c", parameters.c);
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
        row += "  " + Left(ItemModelKey(item.model), 5);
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

}  // namespace

void WriteAnchors(std::string& text, const LinkAnalysis& analysis) {
    Heading(text, analysis.setting.logisticSlopes
                      ? "2. Anchor parameters as the criterion used them (logistic metric)"
                      : "2. Anchor parameters as their tables give them (a with its scaling constant D)");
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
            WriteParameterRow(text, Right(std::to_string(p + 1), 4) + "  FROM " + Right(ItemName(pair.from), 6),
                              pair.from, mixed, first, VALUES_PER_BLOCK);
            WriteParameterRow(text, "      TO   " + Right(ItemName(pair.to), 6), pair.to, mixed, first,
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

void WriteResult(std::string& text, const LinkAnalysis& analysis) {
    const MethodResult& refined = Refined(analysis);
    Heading(text, "3. Result of the run and the refined minimum");
    if (analysis.run) {
        const RunResult& run = *analysis.run;
        Line(text, "The run (single precision, as in KOV.LIS):");
        Line(text, "  start:   " + EstimateText({run.startA, run.startK, run.startCriterion}));
        Line(text, "  result:  " + EstimateText({run.A, run.K, run.criterion}));
        Paragraph(text, "  iterations: " + std::to_string(run.iterations) + "; ended: ",
                  RunEndingWords(run.ended, run.constants), 4);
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
    if (!analysis.run) return;
    const RunResult& run = *analysis.run;
    // In three significant digits: the differences are often below the 1e-6 that
    // six fixed decimals would show.
    Line(text, "  the run's result minus the refined minimum: A " + Number(run.minusRefinedA, "%+.2e") + ", K " +
                   Number(run.minusRefinedK, "%+.2e") + "; distance " + Number(run.distance, "%.2e"));
}

