// The picture's panel of the equating, an SVG fragment placed in a given box:
// above, the TO equivalent of each FROM score by both equatings with the
// identity line; below, each equivalent minus the score, so that departures too
// small to see against the identity show. Coordinates have a fixed number of
// decimals, so the same result gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "equating/equating_result.h"

namespace {

// Room inside the panel's box, in SVG user units.
constexpr double CAPTION_HEIGHT = 26.0;      // the caption above the plots
constexpr double AXIS_ROOM_LEFT = 66.0;      // tick numbers and the vertical axis titles
constexpr double AXIS_ROOM_RIGHT = 12.0;
constexpr double AXIS_ROOM_BELOW = 46.0;     // tick numbers and the horizontal axis title of each plot
constexpr double UPPER_SHARE = 0.64;         // of the height left for the two plots
constexpr double TICK_LENGTH = 5.0;
// A point far off its axis is drawn at most this many plot heights outside.
constexpr double CLAMP_BOXES = 2.0;
constexpr std::int32_t SCORE_TICKS = 6;
constexpr std::int32_t EQUIVALENT_TICKS = 5;
constexpr std::int32_t DIFFERENCE_TICKS = 4;

// The Okabe-Ito colours of the link's picture, each series with its own line style.
constexpr const char* STYLE_IDENTITY = "stroke=\"#888888\" stroke-width=\"1.5\" stroke-dasharray=\"3 3\" fill=\"none\"";
constexpr const char* STYLE_TRUE = "stroke=\"#0072B2\" stroke-width=\"2\" fill=\"none\"";
constexpr const char* STYLE_OBSERVED = "stroke=\"#D55E00\" stroke-width=\"2\" stroke-dasharray=\"9 5\" fill=\"none\"";
constexpr const char* COLOUR_AXIS = "#444444";

void AppendCoordinate(std::string& out, double value) { AppendFixed(out, value, COORDINATE_DECIMALS); }

std::string Text(double x, double y, const std::string& attributes, const std::string& text) {
    std::string out = "<text x=\"";
    AppendCoordinate(out, x);
    out += "\" y=\"";
    AppendCoordinate(out, y);
    out += "\" " + attributes + ">" + EscapeXmlText(text) + "</text>\n";
    return out;
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    std::string out = "<line x1=\"";
    AppendCoordinate(out, x1);
    out += "\" y1=\"";
    AppendCoordinate(out, y1);
    out += "\" x2=\"";
    AppendCoordinate(out, x2);
    out += "\" y2=\"";
    AppendCoordinate(out, y2);
    out += "\" " + attributes + "/>\n";
    return out;
}

std::int32_t TickDecimals(double step) {
    const double exponent = std::floor(std::log10(step) + 1e-9);
    return exponent >= 0.0 ? 0 : static_cast<std::int32_t>(-exponent);
}

// The frame of a plot, its ticks and numbers on both axes, and the axis titles.
std::string Axes(const PlotBox& box, const AxisRange& xAxis, const AxisRange& yAxis, const std::string& xTitle,
                 const std::string& yTitle) {
    std::string out = "<rect x=\"";
    AppendCoordinate(out, box.left);
    out += "\" y=\"";
    AppendCoordinate(out, box.top);
    out += "\" width=\"";
    AppendCoordinate(out, box.width);
    out += "\" height=\"";
    AppendCoordinate(out, box.height);
    out += std::string("\" fill=\"none\" stroke=\"") + COLOUR_AXIS + "\"/>\n";
    const double bottom = box.top + box.height;
    const std::string tick = std::string("stroke=\"") + COLOUR_AXIS + "\"";
    const std::string numbers = "font-size=\"11\" fill=\"#444444\"";
    const auto xCount = static_cast<std::int32_t>(std::lround((xAxis.high - xAxis.low) / xAxis.step));
    for (std::int32_t i = 0; i <= xCount; ++i) {
        const double value = xAxis.low + i * xAxis.step;
        const double x = MapToX(box, xAxis, value);
        out += Line(x, bottom, x, bottom + TICK_LENGTH, tick);
        std::string label;
        AppendFixed(label, value, TickDecimals(xAxis.step));
        out += Text(x, bottom + 18.0, "text-anchor=\"middle\" " + numbers, label);
    }
    const auto yCount = static_cast<std::int32_t>(std::lround((yAxis.high - yAxis.low) / yAxis.step));
    for (std::int32_t i = 0; i <= yCount; ++i) {
        const double value = yAxis.low + i * yAxis.step;
        const double y = MapToY(box, yAxis, value);
        out += Line(box.left - TICK_LENGTH, y, box.left, y, tick);
        std::string label;
        AppendFixed(label, value, TickDecimals(yAxis.step));
        out += Text(box.left - 8.0, y + 4.0, "text-anchor=\"end\" " + numbers, label);
    }
    out += Text(box.left + box.width / 2.0, bottom + 34.0, "text-anchor=\"middle\" font-size=\"12\"", xTitle);
    const double middle = box.top + box.height / 2.0;
    const double titleX = box.left - AXIS_ROOM_LEFT + 14.0;
    std::string rotate = "text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 ";
    AppendCoordinate(rotate, titleX);
    rotate += " ";
    AppendCoordinate(rotate, middle);
    rotate += ")\"";
    out += Text(titleX, middle, rotate, yTitle);
    return out;
}

// A polyline through the finite points (score, value); a value that is not
// finite breaks the line.
std::string Series(const char* name, const char* style, const std::vector<double>& values, const PlotBox& box,
                   const AxisRange& xAxis, const AxisRange& yAxis) {
    std::string out;
    std::string points;
    auto flush = [&]() {
        if (!points.empty()) out += std::string("<polyline class=\"") + name + "\" " + style + " points=\"" +
                                    points + "\"/>\n";
        points.clear();
    };
    for (std::size_t x = 0; x < values.size(); ++x) {
        if (!std::isfinite(values[x])) {
            flush();
            continue;
        }
        const double y = std::clamp(MapToY(box, yAxis, values[x]), box.top - CLAMP_BOXES * box.height,
                                    box.top + (1.0 + CLAMP_BOXES) * box.height);
        if (!points.empty()) points += ' ';
        AppendCoordinate(points, MapToX(box, xAxis, static_cast<double>(x)));
        points += ',';
        AppendCoordinate(points, y);
    }
    flush();
    return out;
}

void Enclose(const std::vector<double>& values, double& low, double& high) {
    for (double value : values) {
        if (!std::isfinite(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
}

std::vector<double> MinusScore(const std::vector<double>& values) {
    std::vector<double> differences;
    for (std::size_t x = 0; x < values.size(); ++x) differences.push_back(values[x] - static_cast<double>(x));
    return differences;
}

std::string LegendRow(double left, double y, const char* style, const std::string& label) {
    return Line(left, y - 4.0, left + 30.0, y - 4.0, style) + Text(left + 36.0, y, "font-size=\"11\"", label);
}

}  // namespace

std::string EquatingSvgDescription(const EquatingResult& result, std::int32_t panelNumber) {
    std::string text = panelNumber > 0 ? std::to_string(panelNumber) + ": " : std::string();
    text += "the TO equivalent of each FROM raw score from 0 to " + std::to_string(result.fromMaximum) + " by ";
    text += result.request.trueScore && result.request.observedScore ? "true-score and observed-score equating"
            : result.request.trueScore                               ? "true-score equating"
                                                                     : "observed-score equating";
    return text + " against the identity, and each equivalent minus the score.";
}

std::string EquatingSvgPanel(const EquatingResult& result, const PlotBox& box, std::int32_t panelNumber) {
    const bool trueScore = result.request.trueScore;
    const bool observedScore = result.request.observedScore;
    const std::vector<double> empty;
    const std::vector<double>& trueValues = trueScore ? result.trueScore : empty;
    const std::vector<double>& observedValues = observedScore ? result.observedScore : empty;
    std::vector<double> identity;
    for (std::int32_t x = 0; x <= result.fromMaximum; ++x) identity.push_back(x);

    const double plotsHeight = box.height - CAPTION_HEIGHT - 2.0 * AXIS_ROOM_BELOW;
    const PlotBox upper{box.left + AXIS_ROOM_LEFT, box.top + CAPTION_HEIGHT,
                        box.width - AXIS_ROOM_LEFT - AXIS_ROOM_RIGHT, plotsHeight * UPPER_SHARE};
    const PlotBox lower{upper.left, upper.top + upper.height + AXIS_ROOM_BELOW, upper.width,
                        plotsHeight * (1.0 - UPPER_SHARE)};

    const AxisRange scoreAxis = NiceAxis(0.0, result.fromMaximum, SCORE_TICKS);
    double low = 0.0, high = result.fromMaximum;
    Enclose(trueValues, low, high);
    Enclose(observedValues, low, high);
    const AxisRange equivalentAxis = NiceAxis(low, high, EQUIVALENT_TICKS);
    const std::vector<double> trueDifference = MinusScore(trueValues);
    const std::vector<double> observedDifference = MinusScore(observedValues);
    double lowDifference = 0.0, highDifference = 0.0;
    Enclose(trueDifference, lowDifference, highDifference);
    Enclose(observedDifference, lowDifference, highDifference);
    const AxisRange differenceAxis = NiceAxis(lowDifference, highDifference, DIFFERENCE_TICKS);

    std::string out = "<g class=\"equating\">\n";
    out += Text(box.left, box.top + 16.0, "font-size=\"14\" font-weight=\"bold\"",
                (panelNumber > 0 ? std::to_string(panelNumber) + ". " : std::string()) +
                    "Equating: the TO equivalent of each FROM raw score");
    out += Axes(upper, scoreAxis, equivalentAxis, "FROM raw score", "TO equivalent");
    out += Series("identity", STYLE_IDENTITY, identity, upper, scoreAxis, equivalentAxis);
    if (trueScore) out += Series("true-score", STYLE_TRUE, trueValues, upper, scoreAxis, equivalentAxis);
    if (observedScore) out += Series("observed-score", STYLE_OBSERVED, observedValues, upper, scoreAxis, equivalentAxis);
    double legendY = upper.top + 18.0;
    const double legendLeft = upper.left + 12.0;
    out += LegendRow(legendLeft, legendY, STYLE_IDENTITY, "identity");
    if (trueScore) out += LegendRow(legendLeft, legendY += 18.0, STYLE_TRUE, "true-score equating");
    if (observedScore) out += LegendRow(legendLeft, legendY += 18.0, STYLE_OBSERVED, "observed-score equating");

    out += Axes(lower, scoreAxis, differenceAxis, "FROM raw score", "Equivalent − score");
    const double zero = MapToY(lower, differenceAxis, 0.0);
    out += Line(lower.left, zero, lower.left + lower.width, zero, std::string("class=\"identity\" ") + STYLE_IDENTITY);
    if (trueScore) out += Series("true-score-difference", STYLE_TRUE, trueDifference, lower, scoreAxis, differenceAxis);
    if (observedScore) {
        out += Series("observed-score-difference", STYLE_OBSERVED, observedDifference, lower, scoreAxis,
                      differenceAxis);
    }
    out += "</g>\n";
    return out;
}
