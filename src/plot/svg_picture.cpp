// The SVG renderer of the picture of a link: the layout of the heading and the
// three panels on a fixed canvas, and the writer that formats a LinkPicture
// into SVG text with a fixed number of decimals, so the same picture always
// gives the same bytes.
#include "plot/svg_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The canvas and the boxes of the panels, in SVG user units.
constexpr double CANVAS_WIDTH = 960.0;
constexpr double PLOT_LEFT = 96.0;            // room for tick numbers and the vertical axis title
constexpr double PLOT_WIDTH = 560.0;
constexpr double LEGEND_LEFT = 690.0;         // the legends stand right of the plots, never over them
constexpr double CURVE_TOP = 150.0;
constexpr double CURVE_HEIGHT = 300.0;
constexpr double DIFFERENCE_TOP = 548.0;
constexpr double DIFFERENCE_HEIGHT = 190.0;
constexpr double BARS_TOP = 846.0;
constexpr double BAR_LABEL_RIGHT = 150.0;     // the pair labels end here
constexpr double CHANGE_A_LEFT = 170.0;
constexpr double CHANGE_K_LEFT = 590.0;
constexpr double CHANGE_WIDTH = 330.0;
constexpr double BAR_ROW_HEIGHT = 16.0;
constexpr double BAR_THICKNESS = 10.0;
constexpr std::int32_t MIN_BAR_ROWS = 3;
constexpr double EMPTY_BARS_HEIGHT = 40.0;
constexpr double BOTTOM_MARGIN = 92.0;        // tick numbers, axis titles and the note under the bars
constexpr double EXTRA_PANEL_MARGIN = 24.0;   // below a panel added under the bars: the program's name
constexpr double PANEL_CAPTION_RISE = 16.0;   // a panel's caption stands this far above its box
constexpr double CAPTION_LEFT = 24.0;         // every heading and caption starts here
constexpr double TICK_LENGTH = 5.0;
constexpr double GRID_MARK_LENGTH = 7.0;
// A point far off its axis is drawn at most this many box sizes outside the box
// (the clip path hides it), so no coordinate grows without bound.
constexpr double CLAMP_BOXES = 2.0;

constexpr std::int32_t CURVE_TICKS = 6;
constexpr std::int32_t DIFFERENCE_TICKS = 5;
constexpr std::int32_t CHANGE_TICKS = 4;

// The Okabe-Ito palette, which readers with any common colour-vision deficiency
// can tell apart; each curve also has its own line style.
constexpr const char* COLOUR_BEFORE = "#D55E00";    // vermillion
constexpr const char* COLOUR_AFTER = "#0072B2";     // blue
constexpr const char* COLOUR_GRID = "#009E73";      // bluish green
constexpr const char* COLOUR_BAR = "#56B4E9";       // sky blue
constexpr const char* COLOUR_MARKED = "#D55E00";
constexpr const char* COLOUR_AXIS = "#444444";
constexpr const char* COLOUR_FAINT = "#DDDDDD";

// How a series is drawn: its colour, and its line's attributes besides the colour.
struct LineStyle {
    const char* colour;
    const char* line;
};
constexpr LineStyle STYLE_TO = {"#000000", "stroke-width=\"2\""};
constexpr LineStyle STYLE_BEFORE = {COLOUR_BEFORE, "stroke-width=\"2\" stroke-dasharray=\"9 5\""};
constexpr LineStyle STYLE_AFTER = {COLOUR_AFTER,
                                   "stroke-width=\"2.5\" stroke-dasharray=\"0.5 4.5\" stroke-linecap=\"round\""};

std::string Stroke(const LineStyle& style) {
    return std::string("stroke=\"") + style.colour + "\" " + style.line + " fill=\"none\"";
}

bool Finite(double value) { return std::isfinite(value); }

// The fast path of AppendFixed: up to FAST_FIXED_DECIMALS decimals, and scaled
// values below FAST_FIXED_SCALED_LIMIT (2^36), where the rounding of
// |value| * 10^decimals moves it by less than 2^-17, so that a fraction more
// than FAST_FIXED_TIE_MARGIN from one half rounds the way the exact value does.
constexpr std::int32_t FAST_FIXED_DECIMALS = 4;
constexpr double FAST_FIXED_SCALED_LIMIT = 68719476736.0;
constexpr double FAST_FIXED_TIE_MARGIN = 1e-4;
constexpr double DECIMAL_SCALE[FAST_FIXED_DECIMALS + 1] = {1.0, 10.0, 100.0, 1000.0, 10000.0};

std::string Fixed(double value, std::int32_t decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

// value in scientific notation with decimals digits after the point.
std::string Scientific(double value, std::int32_t decimals) {
    if (!Finite(value)) return "NaN";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, decimals);
    if (error != std::errc()) return "NaN";
    return std::string(buffer, end);
}

std::string Coordinate(double value) { return Fixed(value, COORDINATE_DECIMALS); }
void AppendCoordinate(std::string& out, double value) { AppendFixed(out, value, COORDINATE_DECIMALS); }

// The decimals that tell apart the ticks of an axis with this step.
std::int32_t TickDecimals(double step) {
    const double exponent = std::floor(std::log10(step) + 1e-9);
    return exponent >= 0.0 ? 0 : static_cast<std::int32_t>(-exponent);
}

// A tick's number: fixed decimals, or for steps below SCIENTIFIC_TICK_STEP
// scientific notation, which stays short.
constexpr double SCIENTIFIC_TICK_STEP = 1e-3;
std::string TickLabel(double value, double step, std::int32_t decimals) {
    if (step >= SCIENTIFIC_TICK_STEP) return Fixed(value, decimals);
    return std::fabs(value) < 0.5 * step ? std::string("0") : Scientific(value, 1);
}

// The tick values of an axis: each from its index, so no rounding accumulates.
std::vector<double> TickValues(const AxisRange& axis) {
    std::vector<double> values;
    const auto count = static_cast<std::int32_t>(std::lround((axis.high - axis.low) / axis.step));
    for (std::int32_t i = 0; i <= count; ++i) values.push_back(axis.low + i * axis.step);
    return values;
}

double ClampToBox(double coordinate, double start, double size) {
    return std::clamp(coordinate, start - CLAMP_BOXES * size, start + (1.0 + CLAMP_BOXES) * size);
}

// Widens [low, high] to hold every finite value of values.
void Enclose(const std::vector<double>& values, double& low, double& high) {
    for (double value : values) {
        if (!Finite(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
}

// The largest finite magnitude of values, NaN when there is none.
double LargestMagnitude(const std::vector<double>& values) {
    double largest = NAN;
    for (double value : values) {
        if (Finite(value) && (std::isnan(largest) || std::fabs(value) > largest)) largest = std::fabs(value);
    }
    return largest;
}

// The largest magnitude of the changes and unmarked ranges of one column.
double LargestMagnitude(const std::vector<PictureBar>& bars, bool ofA) {
    double largest = 0.0;
    for (const PictureBar& bar : bars) {
        for (double value : {ofA ? bar.changeA : bar.changeK, ofA ? bar.lowA : bar.lowK, ofA ? bar.highA : bar.highK}) {
            if (Finite(value)) largest = std::max(largest, std::fabs(value));
        }
    }
    return largest;
}

// An element's coordinate attributes, each as name="value".
void AppendCoordinates(std::string& out, std::initializer_list<std::pair<const char*, double>> attributes) {
    for (const auto& [name, value] : attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        AppendCoordinate(out, value);
        out += '"';
    }
}

std::string Text(double x, double y, const std::string& attributes, const std::string& text) {
    std::string out = "<text";
    AppendCoordinates(out, {{"x", x}, {"y", y}});
    if (!attributes.empty()) out += ' ';
    out += attributes;
    out += '>';
    out += EscapeXmlText(text);
    out += "</text>\n";
    return out;
}

// An empty element of tag with its coordinates and further attributes.
std::string Element(const char* tag, std::initializer_list<std::pair<const char*, double>> coordinates,
                    const std::string& attributes) {
    std::string out = "<";
    out += tag;
    AppendCoordinates(out, coordinates);
    out += ' ';
    out += attributes;
    out += "/>\n";
    return out;
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    return Element("line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}, attributes);
}

std::string Rect(double x, double y, double width, double height, const std::string& attributes) {
    return Element("rect", {{"x", x}, {"y", y}, {"width", width}, {"height", height}}, attributes);
}

std::string ClipPath(const std::string& id, const PlotBox& box) {
    return "<clipPath id=\"" + id + "\"><rect x=\"" + Coordinate(box.left) + "\" y=\"" + Coordinate(box.top) +
           "\" width=\"" + Coordinate(box.width) + "\" height=\"" + Coordinate(box.height) + "\"/></clipPath>\n";
}

// The ticks and numbers of a horizontal axis under box, and its title.
std::string HorizontalAxis(const PlotBox& box, const AxisRange& axis, const std::string& title) {
    const double bottom = box.top + box.height;
    std::string out = Line(box.left, bottom, box.left + box.width, bottom,
                           std::string("stroke=\"") + COLOUR_AXIS + "\" stroke-width=\"1\"");
    const std::int32_t decimals = TickDecimals(axis.step);
    for (double value : TickValues(axis)) {
        const double x = MapToX(box, axis, value);
        out += Line(x, bottom, x, bottom + TICK_LENGTH, std::string("stroke=\"") + COLOUR_AXIS + "\"");
        out += Text(x, bottom + TICK_LENGTH + 12.0, "text-anchor=\"middle\"", Fixed(value, decimals));
    }
    out += Text(box.left + box.width / 2.0, bottom + TICK_LENGTH + 30.0, "text-anchor=\"middle\"", title);
    return out;
}

// The ticks, numbers and faint grid lines of a vertical axis left of box, and its
// title, turned, one line per line of title.
std::string VerticalAxis(const PlotBox& box, const AxisRange& axis, const std::string& title) {
    std::string out = Line(box.left, box.top, box.left, box.top + box.height,
                           std::string("stroke=\"") + COLOUR_AXIS + "\" stroke-width=\"1\"");
    const std::int32_t decimals = TickDecimals(axis.step);
    for (double value : TickValues(axis)) {
        const double y = MapToY(box, axis, value);
        out += Line(box.left, y, box.left + box.width, y, std::string("stroke=\"") + COLOUR_FAINT + "\"");
        out += Line(box.left - TICK_LENGTH, y, box.left, y, std::string("stroke=\"") + COLOUR_AXIS + "\"");
        out += Text(box.left - TICK_LENGTH - 3.0, y + 4.0, "text-anchor=\"end\"", TickLabel(value, axis.step, decimals));
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = title.find('\n', start);
        lines.push_back(title.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const double middle = box.top + box.height / 2.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double x = box.left - 62.0 + 15.0 * static_cast<double>(i) - 7.5 * static_cast<double>(lines.size() - 1);
        out += Text(x, middle, "text-anchor=\"middle\" transform=\"rotate(-90 " + Coordinate(x) + " " +
                                   Coordinate(middle) + ")\"", lines[i]);
    }
    return out;
}

// One series as polylines of class name: each run of points where x and y are
// both finite is one polyline (a run of one point is a dot), so a value that is
// not finite breaks the line instead of reaching the file.
std::string Series(const std::string& name, const LineStyle& style, const std::vector<double>& xs,
                   const std::vector<double>& ys, const PlotBox& box, const AxisRange& xAxis,
                   const AxisRange& yAxis) {
    std::string out;
    std::string points;
    points.reserve(16 * std::min(xs.size(), ys.size()));
    std::int32_t pieceLength = 0;
    double lastX = 0.0;
    double lastY = 0.0;
    auto flush = [&]() {
        if (pieceLength >= 2) {
            out += "<polyline class=\"";
            out += name;
            out += "\" points=\"";
            out += points;
            out += "\" ";
            out += Stroke(style);
            out += "/>\n";
        } else if (pieceLength == 1) {
            out += "<circle class=\"" + name + "\" cx=\"" + Coordinate(lastX) + "\" cy=\"" + Coordinate(lastY) +
                   "\" r=\"2\" fill=\"" + style.colour + "\"/>\n";
        }
        points.clear();
        pieceLength = 0;
    };
    const std::size_t count = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!Finite(xs[i]) || !Finite(ys[i])) {
            flush();
            continue;
        }
        lastX = ClampToBox(MapToX(box, xAxis, xs[i]), box.left, box.width);
        lastY = ClampToBox(MapToY(box, yAxis, ys[i]), box.top, box.height);
        if (pieceLength > 0) points += ' ';
        AppendCoordinate(points, lastX);
        points += ',';
        AppendCoordinate(points, lastY);
        ++pieceLength;
    }
    flush();
    return out;
}

struct LegendEntry {
    const LineStyle* style;   // null for a grid mark
    std::string label;
};

// A framed legend at (left, top), one entry a row: a sample of the line, then its label.
std::string Legend(double left, double top, const std::vector<LegendEntry>& entries) {
    constexpr double ROW = 20.0;
    constexpr double WIDTH = 256.0;
    std::string out = Rect(left, top, WIDTH, ROW * static_cast<double>(entries.size()) + 10.0,
                           "fill=\"#FFFFFF\" stroke=\"#BBBBBB\"");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double y = top + 15.0 + ROW * static_cast<double>(i);
        if (entries[i].style == nullptr) {
            out += Line(left + 26.0, y - 6.0, left + 26.0, y + 1.0,
                        std::string("stroke=\"") + COLOUR_GRID + "\" stroke-width=\"2\"");
        } else {
            out += Line(left + 8.0, y - 4.0, left + 44.0, y - 4.0, Stroke(*entries[i].style));
        }
        out += Text(left + 52.0, y, "", entries[i].label);
    }
    return out;
}

// value with four decimals and its standard error, when there is one.
std::string WithError(double value, double error) {
    return Fixed(value, 4) + (Finite(error) ? " (SE " + Fixed(error, 4) + ")" : "");
}

std::string Heading(const LinkPicture& picture) {
    std::string out = Text(CAPTION_LEFT, 34.0, "font-size=\"18\" font-weight=\"bold\"",
                           picture.title.empty() ? std::string("(untitled run)") : picture.title);
    out += Text(CAPTION_LEFT, 58.0, "font-size=\"14\"",
                "Model: " + picture.modelName + ";  criterion: " + picture.criterionName);
    if (picture.resultFinite) {
        out += Text(CAPTION_LEFT, 78.0, "font-size=\"14\"",
                    "Refined minimum:  A = " + (picture.fixedA ? std::string("1 (fixed)") : WithError(picture.A, picture.seA)) +
                        ",  K = " + WithError(picture.K, picture.seK) + ";  criterion = " +
                        Scientific(picture.criterion, 4));
    }
    out += Text(CAPTION_LEFT, 98.0, "font-size=\"12\" fill=\"#444444\"",
                "The FROM anchors carried onto the TO scale by θ* = A·θ + K, before and after the link.");
    if (!picture.resultFinite) {
        out += Text(CAPTION_LEFT, 118.0, "font-size=\"13\" font-weight=\"bold\"",
                    "The run gave no finite result: only the curves before the transformation are drawn.");
    }
    return out;
}

std::string GridMarks(const LinkPicture& picture, const LinkPictureLayout& layout, const PlotBox& box) {
    std::string out;
    const double bottom = box.top + box.height;
    for (double point : picture.gridPoints) {
        if (!Finite(point) || point < layout.thetaAxis.low || point > layout.thetaAxis.high) continue;
        const double x = MapToX(box, layout.thetaAxis, point);
        out += Line(x, bottom - GRID_MARK_LENGTH, x, bottom,
                    std::string("class=\"grid-point\" stroke=\"") + COLOUR_GRID + "\" stroke-width=\"1.5\"");
    }
    return out;
}

std::string CurvePanel(const LinkPicture& picture, const LinkPictureLayout& layout) {
    const PlotBox& box = layout.curveBox;
    std::string out = Text(CAPTION_LEFT, box.top - PANEL_CAPTION_RISE, "font-size=\"14\" font-weight=\"bold\"",
                           "1. Characteristic curves of the anchors");
    out += VerticalAxis(box, layout.curveAxis, picture.curveAxisTitle);
    out += HorizontalAxis(box, layout.thetaAxis, "Ability θ (TO scale)");
    out += "<g clip-path=\"url(#clip-curves)\">\n";
    out += Series("from-before", STYLE_BEFORE, picture.theta, picture.fromBeforeCurve, box, layout.thetaAxis,
                  layout.curveAxis);
    out += Series("to", STYLE_TO, picture.theta, picture.toCurve, box, layout.thetaAxis, layout.curveAxis);
    if (picture.resultFinite) {
        out += Series("from-after", STYLE_AFTER, picture.theta, picture.fromAfterCurve, box, layout.thetaAxis,
                      layout.curveAxis);
    }
    out += "</g>\n";
    out += GridMarks(picture, layout, box);
    std::vector<LegendEntry> legend = {{&STYLE_TO, "TO anchors"}, {&STYLE_BEFORE, "FROM anchors, A = 1, K = 0"}};
    if (picture.resultFinite) legend.push_back({&STYLE_AFTER, "FROM anchors, refined A, K"});
    legend.push_back({nullptr, "grid points (" + std::to_string(picture.gridPoints.size()) + ")"});
    out += Legend(LEGEND_LEFT, box.top, legend);
    return out;
}

std::string DifferencePanel(const LinkPicture& picture, const LinkPictureLayout& layout) {
    const PlotBox& box = layout.differenceBox;
    std::string out = Text(CAPTION_LEFT, box.top - PANEL_CAPTION_RISE, "font-size=\"14\" font-weight=\"bold\"",
                           "2. Where the curves still differ: TO minus FROM");
    out += VerticalAxis(box, layout.differenceAxis, "TO minus FROM");
    out += HorizontalAxis(box, layout.thetaAxis, "Ability θ (TO scale)");
    const double zero = MapToY(box, layout.differenceAxis, 0.0);
    out += Line(box.left, zero, box.left + box.width, zero, std::string("stroke=\"") + COLOUR_AXIS + "\"");
    out += "<g clip-path=\"url(#clip-differences)\">\n";
    out += Series("difference-before", STYLE_BEFORE, picture.theta, picture.differenceBefore, box, layout.thetaAxis,
                  layout.differenceAxis);
    if (picture.resultFinite) {
        out += Series("difference-after", STYLE_AFTER, picture.theta, picture.differenceAfter, box, layout.thetaAxis,
                      layout.differenceAxis);
    }
    out += "</g>\n";
    out += GridMarks(picture, layout, box);
    std::vector<LegendEntry> legend = {{&STYLE_BEFORE, "before, A = 1, K = 0"}};
    if (picture.resultFinite) legend.push_back({&STYLE_AFTER, "after, refined A, K"});
    out += Legend(LEGEND_LEFT, box.top, legend);
    // The largest differences in numbers: the axis is the after-curve's, which
    // the curve before the link may leave.
    const double largestBefore = LargestMagnitude(picture.differenceBefore);
    const double largestAfter = picture.resultFinite ? LargestMagnitude(picture.differenceAfter) : NAN;
    double y = box.top + 76.0;
    if (Finite(largestBefore)) {
        const bool leaves = largestBefore > std::max(std::fabs(layout.differenceAxis.low), layout.differenceAxis.high);
        out += Text(LEGEND_LEFT, y, "font-size=\"11\" fill=\"#444444\"",
                    "largest before: " + Scientific(largestBefore, 2) + (leaves ? " (off the axis)" : ""));
        y += 16.0;
    }
    if (Finite(largestAfter)) {
        out += Text(LEGEND_LEFT, y, "font-size=\"11\" fill=\"#444444\"", "largest after: " + Scientific(largestAfter, 2));
        y += 16.0;
    }
    // The criterion named: what it makes of these differences.
    for (const std::string& line : picture.differenceNote) {
        out += Text(LEGEND_LEFT, y + 4.0, "font-size=\"11\" fill=\"#444444\"", line);
        y += 15.0;
    }
    return out;
}

// One column of bars: the zero line, a bar a pair with its unmarked range, the
// axis; a column of A held fixed says so instead.
std::string BarColumn(const LinkPicture& picture, const LinkPictureLayout& layout, bool ofA) {
    const PlotBox& box = ofA ? layout.changeABox : layout.changeKBox;
    const AxisRange& axis = ofA ? layout.changeAAxis : layout.changeKAxis;
    const std::string name = ofA ? "bar-a" : "bar-k";
    std::string out = Rect(box.left, box.top, box.width, box.height, "fill=\"none\" stroke=\"#BBBBBB\"");
    const double bottom = box.top + box.height;
    if (ofA && picture.fixedA) {
        out += Text(box.left + box.width / 2.0, box.top + box.height / 2.0 + 4.0,
                    "class=\"empty-panel\" text-anchor=\"middle\" font-size=\"13\"", "A is fixed at 1");
        out += Text(box.left + box.width / 2.0, bottom + TICK_LENGTH + 30.0, "text-anchor=\"middle\"",
                    "Change in A when the pair is left out");
        return out;
    }
    const double zero = MapToX(box, axis, 0.0);
    for (std::size_t j = 0; j < picture.bars.size(); ++j) {
        const PictureBar& bar = picture.bars[j];
        const double change = ofA ? bar.changeA : bar.changeK;
        const double rowTop = box.top + static_cast<double>(j) * layout.barRowHeight;
        const double rowMiddle = rowTop + 0.5 * layout.barRowHeight;
        for (double limit : {ofA ? bar.lowA : bar.lowK, ofA ? bar.highA : bar.highK}) {
            if (!Finite(limit)) continue;
            const double x = ClampToBox(MapToX(box, axis, limit), box.left, box.width);
            out += Line(x, rowTop + 1.0, x, rowTop + layout.barRowHeight - 1.0,
                        "class=\"threshold\" stroke=\"#000000\" stroke-dasharray=\"3 2\"");
        }
        if (!Finite(change)) {
            out += Text(zero + 4.0, rowMiddle + 4.0, "font-size=\"10\" fill=\"#666666\"", "not finite");
            continue;
        }
        const double end = ClampToBox(MapToX(box, axis, change), box.left, box.width);
        const std::string cls = bar.marked ? name + " marked" : name;
        out += Rect(std::min(zero, end), rowMiddle - BAR_THICKNESS / 2.0, std::fabs(end - zero), BAR_THICKNESS,
                    "class=\"" + cls + "\" fill=\"" + (bar.marked ? COLOUR_MARKED : COLOUR_BAR) +
                        "\" stroke=\"" + (bar.marked ? "#000000" : COLOUR_AFTER) + "\" stroke-width=\"" +
                        (bar.marked ? "1.5" : "0.75") + "\"");
    }
    out += Line(zero, box.top, zero, bottom, std::string("stroke=\"") + COLOUR_AXIS + "\"");
    out += HorizontalAxis(box, axis, ofA ? "Change in A when the pair is left out"
                                         : "Change in K when the pair is left out");
    return out;
}

std::string BarPanel(const LinkPicture& picture, const LinkPictureLayout& layout) {
    const PlotBox& boxA = layout.changeABox;
    std::string out = Text(CAPTION_LEFT, boxA.top - PANEL_CAPTION_RISE, "font-size=\"14\" font-weight=\"bold\"",
                           "3. Which anchors move the link: each pair left out in turn");
    if (picture.bars.empty()) {
        out += Rect(24.0, boxA.top, CANVAS_WIDTH - 48.0, EMPTY_BARS_HEIGHT, "fill=\"#F4F4F4\" stroke=\"#BBBBBB\"");
        out += Text(36.0, boxA.top + 25.0, "class=\"empty-panel\" font-size=\"13\"", picture.barsEmptyText);
        return out;
    }
    out += Text(BAR_LABEL_RIGHT, boxA.top - 3.0, "text-anchor=\"end\" font-size=\"11\" fill=\"#444444\"",
                "pair FROM / TO");
    for (std::size_t j = 0; j < picture.bars.size(); ++j) {
        const PictureBar& bar = picture.bars[j];
        const double y = boxA.top + (static_cast<double>(j) + 0.5) * layout.barRowHeight + 4.0;
        out += Text(BAR_LABEL_RIGHT, y,
                    std::string("text-anchor=\"end\" font-size=\"11\"") + (bar.marked ? " font-weight=\"bold\"" : ""),
                    std::string(bar.marked ? "* " : "") + std::to_string(bar.fromItem) + " / " +
                        std::to_string(bar.toItem));
    }
    out += BarColumn(picture, layout, true);
    out += BarColumn(picture, layout, false);
    const double note = boxA.top + boxA.height + 62.0;
    out += Text(CAPTION_LEFT, note, "font-size=\"11\" fill=\"#444444\"", picture.markingRule);
    return out;
}

std::string Description(const LinkPicture& picture) {
    std::string text = "The linking of the run \"" + picture.title + "\" (" + picture.modelName +
                       ") in three panels. 1: the characteristic curves of the anchors over θ from -4 to 4: "
                       "the TO anchors, the FROM anchors before the transformation (A = 1, K = 0)";
    if (picture.resultFinite) {
        text += " and after it (the refined " + picture.criterionName + " minimum, A = " + Fixed(picture.A, 4) +
                ", K = " + Fixed(picture.K, 4) + ")";
    } else {
        text += "; the run gave no finite result";
    }
    text += ", with the run's " + std::to_string(picture.gridPoints.size()) +
            " grid points marked. 2: the TO curve minus the FROM curve before and after. "
            "3: each anchor pair's leave-one-out change in A and K with the range of changes not marked.";
    if (picture.extraPanelHeight > 0.0) text += " " + picture.extraPanelDescription;
    return text;
}

}  // namespace

void AppendFixed(std::string& out, double value, std::int32_t decimals) {
    if (!Finite(value)) {
        out += "NaN";
        return;
    }
    const double magnitude = std::fabs(value);
    if (decimals >= 0 && decimals <= FAST_FIXED_DECIMALS) {
        const double scaled = magnitude * DECIMAL_SCALE[decimals];
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (scaled < FAST_FIXED_SCALED_LIMIT && std::fabs(fraction - 0.5) > FAST_FIXED_TIE_MARGIN) {
            auto digits = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1u : 0u);
            const bool negative = value < 0.0 && digits != 0;
            char buffer[32];
            char* const end = buffer + sizeof buffer;
            char* start = end;
            for (std::int32_t k = 0; k < decimals; ++k) {
                *--start = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            if (decimals > 0) *--start = '.';
            do {
                *--start = static_cast<char>('0' + digits % 10);
                digits /= 10;
            } while (digits != 0);
            if (negative) *--start = '-';
            out.append(start, end);
            return;
        }
    }
    // Near a tie, far out or with more decimals: the exact decimal expansion.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        out += "NaN";
        return;
    }
    const bool zero = std::find_if(buffer, end, [](char c) { return c >= '1' && c <= '9'; }) == end;
    out.append(buffer[0] == '-' && zero ? buffer + 1 : buffer, end);
}

double MapToX(const PlotBox& box, const AxisRange& axis, double value) {
    return box.left + (value - axis.low) / (axis.high - axis.low) * box.width;
}

double MapToY(const PlotBox& box, const AxisRange& axis, double value) {
    return box.top + (axis.high - value) / (axis.high - axis.low) * box.height;
}

AxisRange NiceAxis(double low, double high, std::int32_t targetTicks) {
    const AxisRange fallback;
    if (!Finite(low) || !Finite(high) || targetTicks < 1) return fallback;
    if (low > high) std::swap(low, high);
    if (low == high) {
        const double widen = low == 0.0 ? 1.0 : std::fabs(low) * 0.1;
        low -= widen;
        high += widen;
    }
    const double span = high - low;
    if (!Finite(span) || span <= 0.0) return fallback;
    const double rough = span / targetTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double residual = rough / magnitude;
    const double factor = residual <= 1.0 ? 1.0 : residual <= 2.0 ? 2.0 : residual <= 5.0 ? 5.0 : 10.0;
    AxisRange axis;
    axis.step = factor * magnitude;
    if (!Finite(axis.step) || axis.step <= 0.0) return fallback;
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    // Subtle: far from zero, a quotient can round past an end; one more step holds it.
    if (axis.low > low) axis.low -= axis.step;
    if (axis.high < high) axis.high += axis.step;
    if (!(axis.high > axis.low)) return fallback;
    return axis;
}

LinkPictureLayout LayOutLinkPicture(const LinkPicture& picture) {
    LinkPictureLayout layout;
    layout.width = CANVAS_WIDTH;
    layout.curveBox = {PLOT_LEFT, CURVE_TOP, PLOT_WIDTH, CURVE_HEIGHT};
    layout.thetaAxis = {PICTURE_THETA_LOW, PICTURE_THETA_HIGH, 1.0};

    double low = INFINITY;
    double high = -INFINITY;
    Enclose(picture.toCurve, low, high);
    Enclose(picture.fromBeforeCurve, low, high);
    if (picture.resultFinite) Enclose(picture.fromAfterCurve, low, high);
    layout.curveAxis = low <= high ? NiceAxis(low, high, CURVE_TICKS) : AxisRange{};

    // The difference panel's axis holds the curve after the link (the one
    // before may leave it) and zero; with no after-curve, the one before.
    layout.differenceBox = {PLOT_LEFT, DIFFERENCE_TOP, PLOT_WIDTH, DIFFERENCE_HEIGHT};
    double reach = picture.resultFinite ? LargestMagnitude(picture.differenceAfter) : NAN;
    if (!Finite(reach) || reach == 0.0) reach = LargestMagnitude(picture.differenceBefore);
    if (!Finite(reach) || reach == 0.0) reach = 1.0;
    layout.differenceAxis = NiceAxis(-1.1 * reach, 1.1 * reach, DIFFERENCE_TICKS);

    const auto rows = static_cast<std::int32_t>(picture.bars.size());
    layout.barRowHeight = BAR_ROW_HEIGHT;
    const double barsHeight = picture.bars.empty()
                                  ? EMPTY_BARS_HEIGHT
                                  : BAR_ROW_HEIGHT * static_cast<double>(std::max(rows, MIN_BAR_ROWS));
    if (!picture.bars.empty()) {
        layout.changeABox = {CHANGE_A_LEFT, BARS_TOP, CHANGE_WIDTH, barsHeight};
        layout.changeKBox = {CHANGE_K_LEFT, BARS_TOP, CHANGE_WIDTH, barsHeight};
        // A little beyond the largest change or threshold, so neither lies on the frame.
        const double reachA = 1.1 * LargestMagnitude(picture.bars, true);
        const double reachK = 1.1 * LargestMagnitude(picture.bars, false);
        layout.changeAAxis = NiceAxis(-reachA, reachA, CHANGE_TICKS);
        layout.changeKAxis = NiceAxis(-reachK, reachK, CHANGE_TICKS);
    } else {
        layout.changeABox = {24.0, BARS_TOP, 0.0, barsHeight};
        layout.changeKBox = layout.changeABox;
    }
    layout.height = BARS_TOP + barsHeight + BOTTOM_MARGIN;
    if (picture.extraPanelHeight > 0.0) {
        layout.extraPanelBox = {24.0, layout.height, CANVAS_WIDTH - 48.0, picture.extraPanelHeight};
        layout.height += picture.extraPanelHeight + EXTRA_PANEL_MARGIN;
    }
    return layout;
}

std::string EscapeXmlText(const std::string& text) {
    constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";   // U+FFFD
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            switch (lead) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                case '\t': case '\n': case '\r': out += ' '; break;
                default: out += lead < 0x20 ? REPLACEMENT : std::string(1, static_cast<char>(lead));
            }
            ++i;
            continue;
        }
        // A multi-byte sequence is copied only when it is the shortest form of a
        // character XML allows: no surrogates, nothing above U+10FFFF, not U+FFFE or U+FFFF.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        }
        bool wellFormed = length > 0 && i + length <= size;
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (bytes[i + k] & 0xC0u) == 0x80u;
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        const std::uint32_t shortest = length == 3 ? 0x800u : length == 4 ? 0x10000u : 0x80u;
        wellFormed = wellFormed && code >= shortest && code <= 0x10FFFFu && !(code >= 0xD800u && code <= 0xDFFFu) &&
                     code != 0xFFFEu && code != 0xFFFFu;
        if (wellFormed) {
            out.append(text, i, length);
            i += length;
        } else {
            out += REPLACEMENT;
            ++i;
        }
    }
    return out;
}

std::string RenderLinkPicture(const LinkPicture& picture) {
    const LinkPictureLayout layout = LayOutLinkPicture(picture);
    const std::string width = Fixed(layout.width, 0);
    const std::string height = Fixed(layout.height, 0);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    out += "<title>" + EscapeXmlText("Picture of the link: " + (picture.title.empty() ? std::string("(untitled run)")
                                                                                       : picture.title)) +
           "</title>\n";
    out += "<desc>" + EscapeXmlText(Description(picture)) + "</desc>\n";
    out += "<defs>\n" + ClipPath("clip-curves", layout.curveBox) +
           ClipPath("clip-differences", layout.differenceBox) + "</defs>\n";
    out += Rect(0.0, 0.0, layout.width, layout.height, "fill=\"#FFFFFF\"");
    out += "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#000000\">\n";
    out += Heading(picture);
    out += CurvePanel(picture, layout);
    out += DifferencePanel(picture, layout);
    out += BarPanel(picture, layout);
    if (picture.extraPanelHeight > 0.0) out += picture.extraPanel;
    out += Text(layout.width - 24.0, layout.height - 10.0, "text-anchor=\"end\" font-size=\"10\" fill=\"#666666\"",
                picture.programName + " " + picture.programVersion);
    out += "</g>\n</svg>\n";
    return out;
}
