// The picture's panel of the equating: above, the equivalent of each converted
// score by both equatings with the identity line; below, each equivalent minus
// the score, so that departures too small to see against the identity show.
// Drawn with the picture's elements, so the same result gives the same bytes.
#include "writers/equating_panel.h"

#include <cstdint>
#include <string>
#include <vector>

#include "writers/equating_tables.h"
#include "writers/svg_elements.h"

namespace {

// Room inside the panel's box, in SVG user units.
constexpr double CAPTION_HEIGHT = 26.0;      // the caption above the plots
constexpr double AXIS_ROOM_LEFT = 96.0;      // tick numbers and the vertical axis titles, as the other panels
constexpr double AXIS_ROOM_RIGHT = 12.0;
constexpr double AXIS_ROOM_BELOW = 48.0;     // tick numbers and the horizontal axis title of each plot
constexpr double UPPER_SHARE = 0.64;         // of the height left for the two plots
constexpr std::int32_t SCORE_TICKS = 6;
constexpr std::int32_t EQUIVALENT_TICKS = 5;
constexpr std::int32_t DIFFERENCE_TICKS = 4;

// The identity dashed grey; true-score equating solid blue, observed-score
// dashed vermillion, as the picture's colours.
constexpr LineStyle STYLE_IDENTITY = {"#888888", "stroke-width=\"1.5\" stroke-dasharray=\"3 3\""};
constexpr LineStyle STYLE_TRUE = {COLOUR_AFTER, "stroke-width=\"2\""};
constexpr LineStyle STYLE_OBSERVED = {COLOUR_BEFORE, "stroke-width=\"2\" stroke-dasharray=\"9 5\""};
// Each equivalent +- 2 SE from the item estimates: thin lines in its colour.
constexpr LineStyle STYLE_TRUE_BAND = {COLOUR_AFTER, "stroke-width=\"1\" stroke-opacity=\"0.5\""};
constexpr LineStyle STYLE_OBSERVED_BAND = {COLOUR_BEFORE, "stroke-width=\"1\" stroke-opacity=\"0.5\""};
constexpr double BAND_SES = 2.0;

std::vector<double> MinusScore(const std::vector<double>& values) {
    std::vector<double> differences;
    for (std::size_t x = 0; x < values.size(); ++x) differences.push_back(values[x] - static_cast<double>(x));
    return differences;
}

// values + sign BAND_SES se, NaN where either is not a number; empty without SEs.
std::vector<double> Band(const std::vector<double>& values, const std::vector<double>& se, double sign) {
    std::vector<double> band;
    if (se.size() != values.size()) return band;
    for (std::size_t x = 0; x < values.size(); ++x) band.push_back(values[x] + sign * BAND_SES * se[x]);
    return band;
}

// The bands of one equivalent (name: its series' name) in a plot.
std::string Bands(const std::string& name, const LineStyle& style, const std::vector<double>& scores,
                  const std::vector<double>& below, const std::vector<double>& above, const PlotBox& box,
                  const AxisRange& xAxis, const AxisRange& yAxis) {
    if (below.empty()) return "";
    return Series(name + "-band-low", style, scores, below, box, xAxis, yAxis) +
           Series(name + "-band-high", style, scores, above, box, xAxis, yAxis);
}

// One plot's curves of both equatings: each equivalent and its bands (empty
// where an equating is not asked for or has no SEs).
struct EquatingCurves {
    std::vector<double> trueValues, trueLow, trueHigh;
    std::vector<double> observedValues, observedLow, observedHigh;
};

EquatingCurves Equivalents(const EquatingResult& result) {
    EquatingCurves curves;
    const std::vector<double> noErrors;
    if (result.request.trueScore) {
        curves.trueValues = result.trueScore;
        const std::vector<double>& se = result.errorsPresent ? result.seTrueScore : noErrors;
        curves.trueLow = Band(curves.trueValues, se, -1.0);
        curves.trueHigh = Band(curves.trueValues, se, 1.0);
    }
    if (result.request.observedScore) {
        curves.observedValues = result.observedScore;
        const std::vector<double>& se = result.errorsPresent ? result.seObservedScore : noErrors;
        curves.observedLow = Band(curves.observedValues, se, -1.0);
        curves.observedHigh = Band(curves.observedValues, se, 1.0);
    }
    return curves;
}

// Each curve minus the score.
EquatingCurves Differences(const EquatingCurves& curves) {
    return {MinusScore(curves.trueValues),     MinusScore(curves.trueLow),     MinusScore(curves.trueHigh),
            MinusScore(curves.observedValues), MinusScore(curves.observedLow), MinusScore(curves.observedHigh)};
}

// Widens [low, high] to every finite value of the curves.
void EncloseCurves(const EquatingCurves& curves, double& low, double& high) {
    for (const std::vector<double>* curve : {&curves.trueValues, &curves.observedValues, &curves.trueLow,
                                             &curves.trueHigh, &curves.observedLow, &curves.observedHigh}) {
        Enclose(*curve, low, high);
    }
}

// The curves of a plot, each series named after its equating with suffix
// ("" above, "-difference" below), bands first so that the lines lie on them.
std::string DrawCurves(const EquatingCurves& curves, const std::string& suffix, const std::vector<double>& scores,
                       const PlotBox& box, const AxisRange& xAxis, const AxisRange& yAxis, bool trueScore,
                       bool observedScore) {
    std::string out = Bands("true-score" + suffix, STYLE_TRUE_BAND, scores, curves.trueLow, curves.trueHigh, box,
                            xAxis, yAxis);
    out += Bands("observed-score" + suffix, STYLE_OBSERVED_BAND, scores, curves.observedLow, curves.observedHigh,
                 box, xAxis, yAxis);
    if (trueScore) out += Series("true-score" + suffix, STYLE_TRUE, scores, curves.trueValues, box, xAxis, yAxis);
    if (observedScore) {
        out += Series("observed-score" + suffix, STYLE_OBSERVED, scores, curves.observedValues, box, xAxis, yAxis);
    }
    return out;
}

std::string EquatingLegend(const EquatingResult& result, const EquatingCurves& curves, const PlotBox& upper) {
    std::vector<LegendEntry> legend = {{&STYLE_IDENTITY, "identity"}};
    if (result.request.trueScore) legend.push_back({&STYLE_TRUE, "true-score equating"});
    if (result.request.observedScore) legend.push_back({&STYLE_OBSERVED, "observed-score equating"});
    if (!curves.trueLow.empty()) legend.push_back({&STYLE_TRUE_BAND, "true-score ± 2 SE (item estimates)"});
    if (!curves.observedLow.empty()) {
        legend.push_back({&STYLE_OBSERVED_BAND, "observed-score ± 2 SE (item estimates)"});
    }
    return Legend(upper.left + 12.0, upper.top + 8.0, legend);
}

// The equivalents' axis: the score range and every curve, the onto test's
// whole score range where everything lies within it.
AxisRange EquivalentAxis(const EquatingResult& result, const EquatingSides& sides, const EquatingCurves& curves) {
    const std::int32_t ontoMaximum = std::string(sides.converted) == "FROM" ? result.toMaximum : result.fromMaximum;
    double low = 0.0, high = sides.maximum;
    EncloseCurves(curves, low, high);
    AxisRange axis = NiceAxis(low, high, EQUIVALENT_TICKS);
    if (low >= 0.0 && high <= ontoMaximum && ontoMaximum > 0) {
        axis.low = 0.0;
        axis.high = ontoMaximum;
    }
    return axis;
}

}  // namespace

std::string EquatingSvgDescription(const EquatingResult& result, std::int32_t panelNumber) {
    std::string text = panelNumber > 0 ? std::to_string(panelNumber) + ": " : std::string();
    const EquatingSides sides = SidesOf(result);
    text += std::string("the ") + sides.onto + " equivalent of each " + sides.converted + " raw score from 0 to " +
            std::to_string(sides.maximum) + " by ";
    text += result.request.trueScore && result.request.observedScore ? "true-score and observed-score equating"
            : result.request.trueScore                               ? "true-score equating"
                                                                     : "observed-score equating";
    text += " against the identity, and each equivalent minus the score";
    return text + (result.errorsPresent ? ", each within +- 2 standard errors from the item estimates." : ".");
}

std::string EquatingSvgPanel(const EquatingResult& result, const PlotBox& box, std::int32_t panelNumber) {
    const bool trueScore = result.request.trueScore;
    const bool observedScore = result.request.observedScore;
    const EquatingSides sides = SidesOf(result);
    const std::string scoreTitle = std::string(sides.converted) + " raw score";
    std::vector<double> scores;
    for (std::int32_t x = 0; x <= sides.maximum; ++x) scores.push_back(x);
    const double plotsHeight = box.height - CAPTION_HEIGHT - 2.0 * AXIS_ROOM_BELOW;
    const PlotBox upper{box.left + AXIS_ROOM_LEFT, box.top + CAPTION_HEIGHT,
                        box.width - AXIS_ROOM_LEFT - AXIS_ROOM_RIGHT, plotsHeight * UPPER_SHARE};
    const PlotBox lower{upper.left, upper.top + upper.height + AXIS_ROOM_BELOW, upper.width,
                        plotsHeight * (1.0 - UPPER_SHARE)};

    const EquatingCurves curves = Equivalents(result);
    const EquatingCurves differences = Differences(curves);
    // The score axes end at the tests' maximum scores, not at the next round number.
    AxisRange scoreAxis = NiceAxis(0.0, sides.maximum, SCORE_TICKS);
    if (sides.maximum > 0) scoreAxis.high = sides.maximum;
    const AxisRange equivalentAxis = EquivalentAxis(result, sides, curves);
    double lowDifference = 0.0, highDifference = 0.0;
    EncloseCurves(differences, lowDifference, highDifference);
    const AxisRange differenceAxis = NiceAxis(lowDifference, highDifference, DIFFERENCE_TICKS);

    std::string out = "<g class=\"equating\">\n";
    out += Text(box.left, box.top + 16.0, "font-size=\"14\" font-weight=\"bold\"",
                (panelNumber > 0 ? std::to_string(panelNumber) + ". " : std::string()) +
                    "Equating: the " + sides.onto + " equivalent of each " + scoreTitle);
    out += VerticalAxis(upper, equivalentAxis, std::string(sides.onto) + " equivalent");
    out += HorizontalAxis(upper, scoreAxis, scoreTitle);
    out += Series("identity", STYLE_IDENTITY, scores, scores, upper, scoreAxis, equivalentAxis);
    out += DrawCurves(curves, "", scores, upper, scoreAxis, equivalentAxis, trueScore, observedScore);
    out += EquatingLegend(result, curves, upper);

    out += VerticalAxis(lower, differenceAxis, "Equivalent − score");
    out += HorizontalAxis(lower, scoreAxis, scoreTitle);
    const double zero = MapToY(lower, differenceAxis, 0.0);
    out += Line(lower.left, zero, lower.left + lower.width, zero, "class=\"identity\" " + Stroke(STYLE_IDENTITY));
    out += DrawCurves(differences, "-difference", scores, lower, scoreAxis, differenceAxis, trueScore, observedScore);
    out += "</g>\n";
    return out;
}
