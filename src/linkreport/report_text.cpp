// The text report: the six sections of the linking report, laid out for a
// reader. It formats what the analysis computed; a value that is not a finite
// number is written as NaN.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "linkreport/link_report.h"

namespace {

// Column width of the numbers in the tables.
constexpr int NUMBER_WIDTH = 11;

// value under the printf layout, or "NaN" when it is not a finite number.
std::string Number(double value, const char* layout = "%.6f") {
    if (!std::isfinite(value)) return "NaN";
    char field[64];
    std::snprintf(field, sizeof field, layout, value);
    return field;
}

// text right-justified in width columns.
std::string Right(const std::string& text, int width = NUMBER_WIDTH) {
    const int pad = width - static_cast<int>(text.size());
    return pad > 0 ? std::string(static_cast<std::size_t>(pad), ' ') + text : text;
}

std::string Left(const std::string& text, int width) {
    const int pad = width - static_cast<int>(text.size());
    return pad > 0 ? text + std::string(static_cast<std::size_t>(pad), ' ') : text;
}

void Line(std::string& text, const std::string& line = "") {
    text += line;
    text += '\n';
}

void Heading(std::string& text, const std::string& heading) {
    Line(text);
    Line(text, heading);
    Line(text, std::string(heading.size(), '-'));
}

// The labels of an anchor's parameters, in the order the analysis keeps them.
std::vector<std::string> ParameterLabels(const std::string& model, std::size_t count) {
    std::vector<std::string> labels;
    if (model == "nominal") {
        for (std::size_t k = 0; k < count; ++k) {
            labels.push_back((k < count / 2 ? "a" : "c") + std::to_string(k % (count / 2) + 1));
        }
    } else if (model == "graded") {
        for (std::size_t k = 0; k < count; ++k) labels.push_back(k == 0 ? "a" : "b" + std::to_string(k));
    } else {
        const char* names[] = {"a", "b", "c"};
        for (std::size_t k = 0; k < count; ++k) labels.push_back(k < 3 ? names[k] : "p" + std::to_string(k + 1));
    }
    return labels;
}

void WriteSetting(std::string& text, const LinkSetting& setting, const LinkAnalysis& analysis) {
    Heading(text, "1. Setting");
    Line(text, "Response model:  " + setting.modelWords + " [" + setting.model + "]");
    const std::size_t points = setting.grid.size();
    Line(text, "Ability points:  " + std::to_string(points) + ", from " +
                   Number(points ? setting.grid.front() : NOT_A_NUMBER, "%.4f") + " to " +
                   Number(points ? setting.grid.back() : NOT_A_NUMBER, "%.4f") + " in steps of " +
                   Number(setting.step, "%.4f") + "; every point has weight 1");
    Line(text, "Criterion:       " + setting.criterion);
    Line(text, "Direction:       " + setting.direction);
    Line(text, "Metrics:         FROM test " + setting.fromMetric + ", TO test " + setting.toMetric + "; " +
                   setting.metricRule);
    Line(text, "Starting values: " + setting.startRule);
    Line(text, "Stopping rule:   " + setting.stoppingRule);
    std::string pairs;
    for (const AnchorPair& pair : analysis.pairs) {
        pairs += (pairs.empty() ? "" : ", ") + std::to_string(pair.fromItem) + "-" + std::to_string(pair.toItem);
    }
    Line(text, "Anchor pairs:    " + std::to_string(analysis.pairs.size()) + " (FROM item-TO item): " +
                   (pairs.empty() ? "none" : pairs));
}

void WriteParameterRow(std::string& text, const std::string& lead, const std::vector<double>& values) {
    std::string row = lead;
    for (double value : values) row += Right(Number(value, "%.4f"), 10);
    Line(text, row);
}

void WriteAnchors(std::string& text, const LinkSetting& setting, const LinkAnalysis& analysis) {
    Heading(text, "2. Anchor parameters as the criterion used them (logistic metric)");
    if (analysis.pairs.empty()) {
        Line(text, "No anchor pairs.");
        return;
    }
    std::size_t columns = 0;
    for (const AnchorPair& pair : analysis.pairs) {
        columns = std::max({columns, pair.fromParameters.size(), pair.toParameters.size()});
    }
    std::string header = "Pair  Test   Item";
    for (const std::string& label : ParameterLabels(setting.model, columns)) header += Right(label, 10);
    Line(text, header);
    std::int32_t flagged = 0;
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        WriteParameterRow(text, Right(std::to_string(p + 1), 4) + "  FROM " + Right(std::to_string(pair.fromItem), 6),
                          pair.fromParameters);
        WriteParameterRow(text, "      TO   " + Right(std::to_string(pair.toItem), 6), pair.toParameters);
        for (const std::string& flag : pair.flags) Line(text, "      ! " + flag);
        if (!pair.flags.empty()) flagged = flagged + 1;
    }
    Line(text, flagged == 0 ? "No parameter is flagged." : std::to_string(flagged) + " pair(s) flagged (!).");
}

void WriteEstimateLine(std::string& text, const std::string& lead, const CoefficientEstimate& estimate) {
    Line(text, lead + "A = " + Number(estimate.A) + "   K = " + Number(estimate.K) +
                   "   criterion = " + Number(estimate.criterion, "%.6e"));
}

void WriteResult(std::string& text, const RunState& state, const LinkSetting& setting, const LinkAnalysis& analysis) {
    const RunOutcome& outcome = state.outcome;
    Heading(text, "3. Result of the run and the refined minimum");
    Line(text, "The run (single precision, as in KOV.LIS):");
    WriteEstimateLine(text, "  start:   ", {outcome.startA, outcome.startK, outcome.startCriterion});
    WriteEstimateLine(text, "  result:  ", {outcome.A, outcome.K, outcome.criterion});
    Line(text, "  iterations: " + std::to_string(outcome.iterations) + "; ended: " + setting.endedWords);
    Line(text, "The refined minimum (the same criterion in double precision, to a stationary point):");
    if (!analysis.refined.defined) {
        Line(text, "  not available: " + analysis.refined.whyNot);
        return;
    }
    WriteEstimateLine(text, "  refined: ", analysis.refined.estimate);
    const double dA = outcome.A - analysis.refined.estimate.A;
    const double dK = outcome.K - analysis.refined.estimate.K;
    // In three significant digits: the differences are often below the 1e-6 that
    // six fixed decimals would show.
    Line(text, "  the run's result minus the refined minimum: A " + Number(dA, "%+.2e") + ", K " +
                   Number(dK, "%+.2e") + "; distance " + Number(std::sqrt(dA * dA + dK * dK), "%.2e"));
}

void WriteMethodRow(std::string& text, const char* name, const MethodResult& method, bool ownCriterion) {
    std::string row = Left(name, 15);
    if (!method.defined) {
        Line(text, row + "not defined: " + method.whyNot);
        return;
    }
    row += Right(Number(method.estimate.A)) + Right(Number(method.estimate.K));
    if (ownCriterion) row += Right(Number(method.estimate.criterion, "%.6e"), 15);
    Line(text, row);
}

void WriteMethods(std::string& text, const LinkAnalysis& analysis) {
    Heading(text, "4. Four methods side by side (double precision, the same anchors and grid)");
    Line(text, Left("Method", 15) + Right("A") + Right("K") + Right("criterion", 15));
    WriteMethodRow(text, "mean/mean", analysis.meanMean, false);
    WriteMethodRow(text, "mean/sigma", analysis.meanSigma, false);
    WriteMethodRow(text, "Haebara", analysis.haebara, true);
    WriteMethodRow(text, "Stocking-Lord", analysis.stockingLord, true);
    Line(text, "Each criterion is the method's own: Haebara's compares item response probabilities, "
               "Stocking-Lord's is the run's criterion.");
}

void WriteJackknife(std::string& text, const LinkSetting& setting, const LinkAnalysis& analysis) {
    const JackknifeResult& jackknife = analysis.jackknife;
    Heading(text, "5. Linking error and each anchor's influence (jackknife over the anchor pairs)");
    if (!jackknife.defined) {
        Line(text, "No linking error can be given: " + jackknife.whyNot);
        return;
    }
    Line(text, "Method " + jackknife.method + ", n = " + std::to_string(jackknife.n) + " pairs: SE(A) = " +
                   Number(jackknife.seA) + ", SE(K) = " + Number(jackknife.seK));
    Line(text, "A pair is marked * when its change exceeds 3 SE / sqrt(n - 1): " + Number(jackknife.thresholdA) +
                   " in A or " + Number(jackknife.thresholdK) + " in K.");
    Line(text, "The change is the estimate without the pair minus the estimate with every pair.");
    Line(text, setting.model == "nominal"
                   ? "The share is the pair's part of the criterion at the refined minimum; the shares add to 1."
                   : "The share is the pair's part of the criterion at the refined minimum: its residual at each point "
                     "times the whole residual there, summed, over the criterion; the shares add to 1, and a pair "
                     "whose residuals offset the others' has a negative share.");
    Line(text, "Pair   FROM    TO" + Right("A without", 12) + Right("K without", 12) + Right("change A", 12) +
                   Right("change K", 12) + Right("share", 10) + "  mark");
    const CoefficientEstimate& whole = analysis.stockingLord.defined ? analysis.stockingLord.estimate
                                                                     : analysis.refined.estimate;
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        Line(text, Right(std::to_string(p + 1), 4) + Right(std::to_string(pair.fromItem), 7) +
                       Right(std::to_string(pair.toItem), 6) + Right(Number(pair.leaveOutA), 12) +
                       Right(Number(pair.leaveOutK), 12) + Right(Number(pair.leaveOutA - whole.A, "%+.6f"), 12) +
                       Right(Number(pair.leaveOutK - whole.K, "%+.6f"), 12) + Right(Number(pair.share, "%.4f"), 10) +
                       (pair.marked ? "  *" : ""));
    }
}

void WriteStability(std::string& text, const LinkAnalysis& analysis) {
    const StabilityResult& stability = analysis.stability;
    Heading(text, "6. A check for other minima");
    Line(text, "The refined criterion minimised from the run's start, the mean/mean and mean/sigma constants, "
               "(1, 0), and starts around the solution (A from 0.7 to 1.4 times its value, K +- 1).");
    if (stability.minima.empty()) {
        Line(text, "No minima were computed.");
        return;
    }
    Line(text, "Distinct minima, lowest first:");
    for (const CoefficientEstimate& minimum : stability.minima) WriteEstimateLine(text, "  ", minimum);
    Line(text, stability.runIsLowest ? "The run's result is at the lowest minimum found."
                                     : "The run's result is NOT at the lowest minimum found.");
}

}  // namespace

void WriteLinkReportText(const RunState& state, const LinkAnalysis& analysis, std::string& text) {
    const LinkSetting setting = DescribeSetting(state);
    text.clear();
    Line(text, std::string(PROGRAM_NAME) + " " + std::string(ProgramVersion()) + ": linking report");
    Line(text, "Title: " + setting.title);
    WriteSetting(text, setting, analysis);
    WriteAnchors(text, setting, analysis);
    WriteResult(text, state, setting, analysis);
    WriteMethods(text, analysis);
    WriteJackknife(text, setting, analysis);
    WriteStability(text, analysis);
}
