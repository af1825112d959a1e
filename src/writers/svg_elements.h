// The elements of the SVG picture: numbers with fixed decimals, escaped text,
// lines, boxes, axes with their ticks, series as polylines and framed legends,
// and the palette they are drawn in. Only the picture's own files include this.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "writers/svg_picture.h"

// The Okabe-Ito palette, which readers with any common colour-vision deficiency
// can tell apart; each curve also has its own line style.
inline constexpr const char* COLOUR_BEFORE = "#D55E00";    // vermillion
inline constexpr const char* COLOUR_AFTER = "#0072B2";     // blue
inline constexpr const char* COLOUR_GRID = "#009E73";      // bluish green
inline constexpr const char* COLOUR_BAR = "#56B4E9";       // sky blue
inline constexpr const char* COLOUR_MARKED = "#D55E00";
inline constexpr const char* COLOUR_AXIS = "#444444";
inline constexpr const char* COLOUR_FAINT = "#DDDDDD";

// How a series is drawn: its colour, and its line's attributes besides the colour.
struct LineStyle {
    const char* colour;
    const char* line;
};
inline constexpr LineStyle STYLE_TO = {"#000000", "stroke-width=\"2\""};
inline constexpr LineStyle STYLE_BEFORE = {COLOUR_BEFORE, "stroke-width=\"2\" stroke-dasharray=\"9 5\""};
inline constexpr LineStyle STYLE_AFTER = {COLOUR_AFTER,
                                   "stroke-width=\"2.5\" stroke-dasharray=\"0.5 4.5\" stroke-linecap=\"round\""};


inline constexpr double TICK_LENGTH = 5.0;

// The colour and line attributes of a style, as SVG attributes.
std::string Stroke(const LineStyle& style);

inline bool Finite(double value) { return std::isfinite(value); }

// value with decimals digits after the point (AppendFixed), and in scientific
// notation ("NaN" when it is not finite).
std::string Fixed(double value, std::int32_t decimals);
std::string Scientific(double value, std::int32_t decimals);

// A coordinate with COORDINATE_DECIMALS decimals.
std::string Coordinate(double value);
void AppendCoordinate(std::string& out, double value);

// A coordinate held to a few box sizes around its box, so that a point far off
// its axis stays near it (the clip path hides it).
double ClampToBox(double coordinate, double start, double size);

// Widens [low, high] to hold every finite value of values.
void Enclose(const std::vector<double>& values, double& low, double& high);

// The largest finite magnitude of values, NaN when there is none.
double LargestMagnitude(const std::vector<double>& values);

// Elements, each a line of the file: text at (x, y) with its attributes
// (escaped), a line, a rectangle, a clip path of a box.
std::string Text(double x, double y, const std::string& attributes, const std::string& text);
std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes);
std::string Rect(double x, double y, double width, double height, const std::string& attributes);
std::string ClipPath(const std::string& id, const PlotBox& box);

// The ticks and numbers of a horizontal axis under box, and its title.
std::string HorizontalAxis(const PlotBox& box, const AxisRange& axis, const std::string& title);
// The ticks, numbers and faint grid lines of a vertical axis left of box, and
// its title, turned, one line per line of title.
std::string VerticalAxis(const PlotBox& box, const AxisRange& axis, const std::string& title);

// One series as polylines of class name: each run of points where x and y are
// both finite is one polyline (a run of one point is a dot), so a value that is
// not finite breaks the line instead of reaching the file.
std::string Series(const std::string& name, const LineStyle& style, const std::vector<double>& xs,
                   const std::vector<double>& ys, const PlotBox& box, const AxisRange& xAxis,
                   const AxisRange& yAxis);

struct LegendEntry {
    const LineStyle* style;   // null for a grid mark
    std::string label;
};
// A framed legend at (left, top), one entry a row: a sample of the line, then its label.
std::string Legend(double left, double top, const std::vector<LegendEntry>& entries);
