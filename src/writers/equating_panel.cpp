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
    const std::vector<double> empty;
    const std::vector<double>& trueValues = trueScore ? result.trueScore : empty;
    const std::vector<double>& observedValues = observedScore ? result.observedScore : empty;

    const double plotsHeight = box.height - CAPTION_HEIGHT - 2.0 * AXIS_ROOM_BELOW;
    const PlotBox upper{box.left + AXIS_ROOM_LEFT, box.top + CAPTION_HEIGHT,
                        box.width - AXIS_ROOM_LEFT - AXIS_ROOM_RIGHT, plotsHeight * UPPER_SHARE};
    const PlotBox lower{upper.left, upper.top + upper.height + AXIS_ROOM_BELOW, upper.width,
                        plotsHeight * (1.0 - UPPER_SHARE)};

    // The bands (with SEs from the item estimates): each equivalent +- 2 SE.
    const std::vector<double> noErrors;
    const std::vector<double>& trueSe = result.errorsPresent && trueScore ? result.seTrueScore : noErrors;
    const std::vector<double>& observedSe = result.errorsPresent && observedScore ? result.seObservedScore : noErrors;
    const std::vector<double> trueLow = Band(trueValues, trueSe, -1.0), trueHigh = Band(trueValues, trueSe, 1.0);
    const std::vector<double> observedLow = Band(observedValues, observedSe, -1.0);
    const std::vector<double> observedHigh = Band(observedValues, observedSe, 1.0);

    // The score axes end at the tests' maximum scores, not at the next round number.
    AxisRange scoreAxis = NiceAxis(0.0, sides.maximum, SCORE_TICKS);
    if (sides.maximum > 0) scoreAxis.high = sides.maximum;
    const std::int32_t ontoMaximum =
        std::string(sides.converted) == "FROM" ? result.toMaximum : result.fromMaximum;
    double low = 0.0, high = sides.maximum;
    Enclose(trueValues, low, high);
    Enclose(observedValues, low, high);
    for (const std::vector<double>* band : {&trueLow, &trueHigh, &observedLow, &observedHigh}) Enclose(*band, low, high);
    AxisRange equivalentAxis = NiceAxis(low, high, EQUIVALENT_TICKS);
    if (low >= 0.0 && high <= ontoMaximum && ontoMaximum > 0) {
        equivalentAxis.low = 0.0;
        equivalentAxis.high = ontoMaximum;
    }
    const std::vector<double> trueDifference = MinusScore(trueValues);
    const std::vector<double> observedDifference = MinusScore(observedValues);
    const std::vector<double> trueLowDifference = MinusScore(trueLow), trueHighDifference = MinusScore(trueHigh);
    const std::vector<double> observedLowDifference = MinusScore(observedLow);
    const std::vector<double> observedHighDifference = MinusScore(observedHigh);
    double lowDifference = 0.0, highDifference = 0.0;
    Enclose(trueDifference, lowDifference, highDifference);
    Enclose(observedDifference, lowDifference, highDifference);
    for (const std::vector<double>* band :
         {&trueLowDifference, &trueHighDifference, &observedLowDifference, &observedHighDifference}) {
        Enclose(*band, lowDifference, highDifference);
    }
    const AxisRange differenceAxis = NiceAxis(lowDifference, highDifference, DIFFERENCE_TICKS);

    std::string out = "<g class=\"equating\">\n";
    out += Text(box.left, box.top + 16.0, "font-size=\"14\" font-weight=\"bold\"",
                (panelNumber > 0 ? std::to_string(panelNumber) + ". " : std::string()) +
                    "Equating: the " + sides.onto + " equivalent of each " + scoreTitle);
    out += VerticalAxis(upper, equivalentAxis, std::string(sides.onto) + " equivalent");
    out += HorizontalAxis(upper, scoreAxis, scoreTitle);
    out += Series("identity", STYLE_IDENTITY, scores, scores, upper, scoreAxis, equivalentAxis);
    out += Bands("true-score", STYLE_TRUE_BAND, scores, trueLow, trueHigh, upper, scoreAxis, equivalentAxis);
    out += Bands("observed-score", STYLE_OBSERVED_BAND, scores, observedLow, observedHigh, upper, scoreAxis,
                 equivalentAxis);
    if (trueScore) out += Series("true-score", STYLE_TRUE, scores, trueValues, upper, scoreAxis, equivalentAxis);
    if (observedScore) {
        out += Series("observed-score", STYLE_OBSERVED, scores, observedValues, upper, scoreAxis, equivalentAxis);
    }
    std::vector<LegendEntry> legend = {{&STYLE_IDENTITY, "identity"}};
    if (trueScore) legend.push_back({&STYLE_TRUE, "true-score equating"});
    if (observedScore) legend.push_back({&STYLE_OBSERVED, "observed-score equating"});
    if (!trueSe.empty()) legend.push_back({&STYLE_TRUE_BAND, "true-score ± 2 SE (item estimates)"});
    if (!observedSe.empty()) legend.push_back({&STYLE_OBSERVED_BAND, "observed-score ± 2 SE (item estimates)"});
    out += Legend(upper.left + 12.0, upper.top + 8.0, legend);

    out += VerticalAxis(lower, differenceAxis, "Equivalent − score");
    out += HorizontalAxis(lower, scoreAxis, scoreTitle);
    const double zero = MapToY(lower, differenceAxis, 0.0);
    out += Line(lower.left, zero, lower.left + lower.width, zero, "class=\"identity\" " + Stroke(STYLE_IDENTITY));
    out += Bands("true-score-difference", STYLE_TRUE_BAND, scores, trueLowDifference, trueHighDifference, lower,
                 scoreAxis, differenceAxis);
    out += Bands("observed-score-difference", STYLE_OBSERVED_BAND, scores, observedLowDifference,
                 observedHighDifference, lower, scoreAxis, differenceAxis);
    if (trueScore) {
        out += Series("true-score-difference", STYLE_TRUE, scores, trueDifference, lower, scoreAxis, differenceAxis);
    }
    if (observedScore) {
        out += Series("observed-score-difference", STYLE_OBSERVED, scores, observedDifference, lower, scoreAxis,
                      differenceAxis);
    }
    out += "</g>\n";
    return out;
}
