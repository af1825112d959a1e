// The picture of a link as a standalone SVG 1.1 file: the record of everything
// the picture shows, already computed, the layout that places it, and the
// renderer that only formats it.
//
// Coordinates. Every panel maps data to SVG user units by one linear map per
// axis, over the panel's plot box and axis range:
//   x = box.left + (value - axis.low) / (axis.high - axis.low) * box.width
//   y = box.top + (axis.high - value) / (axis.high - axis.low) * box.height
// The curve panel's theta axis is fixed at -4 to 4, so there
//   x = curveBox.left + (theta + 4) / 8 * curveBox.width.
// Coordinates are written with COORDINATE_DECIMALS decimals. The curves are
// polylines of class "to", "from-before" and "from-after"; the differences are
// polylines of class "difference-before" and "difference-after"; the bars are
// rectangles of class "bar-a" and "bar-k" (with "marked" added for marked
// pairs), one per pair in the order of the picture's bars, each row with the
// two ends of its unmarked range as lines of class "threshold".
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::int32_t COORDINATE_DECIMALS = 2;
constexpr double PICTURE_THETA_LOW = -4.0;
constexpr double PICTURE_THETA_HIGH = 4.0;

// One anchor pair's leave-one-out change of the coefficients.
struct PictureBar {
    std::string fromItem;         // the items as the report names them: ids, or 1-based numbers
    std::string toItem;
    double changeA = 0.0;         // A without the pair minus A with all pairs
    double changeK = 0.0;
};

struct LinkPicture {
    // The heading.
    std::string title;            // the run's title (escaped when written)
    std::string modelName;        // e.g. "dichotomous, two-parameter logistic"
    std::string criterionName;    // the criterion that carries the result, e.g. "Stocking-Lord"
    double A = 0.0;               // what to use: the refined minimum
    double K = 0.0;
    double seA = NAN;             // NaN: no standard error
    double seK = NAN;
    bool seCombined = false;      // the SEs are both kinds, from the item estimates and the anchors
    double criterion = 0.0;
    bool fixedA = false;          // A is held at 1
    bool resultFinite = true;     // false: only the curves before the transformation are drawn
    std::string programName;
    std::string programVersion;

    // The anchors' characteristic curves, one value per theta (NaN breaks a curve).
    std::vector<double> theta;
    std::vector<double> toCurve;
    std::vector<double> fromBeforeCurve;   // A = 1, K = 0
    std::vector<double> fromAfterCurve;    // (A, K)
    std::string curveAxisTitle;
    // The run's grid.
    std::vector<double> gridPoints;
    // TO minus FROM at each theta, before and after the transformation.
    std::vector<double> differenceBefore;
    std::vector<double> differenceAfter;
    std::vector<std::string> differenceNote;   // short lines: what the criterion makes of them

    // The anchors' influence; with no bars, barsEmptyText says why.
    std::vector<PictureBar> bars;
    std::string barsNote;         // what the bars measure, in words
    std::string barsEmptyText;

    // A panel below the others, drawn by its owner in the layout's extraPanelBox
    // (an SVG fragment); none when extraPanelHeight is 0.
    double extraPanelHeight = 0.0;
    std::string extraPanel;
    std::string extraPanelDescription;   // its sentence in the picture's description
};

// An axis: its range and the step of its ticks (ticks at the multiples of step
// between low and high).
struct AxisRange {
    double low = 0.0;
    double high = 1.0;
    double step = 0.2;
};

// A plot area in SVG user units.
struct PlotBox {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct LinkPictureLayout {
    double width = 0.0;           // the canvas
    double height = 0.0;
    PlotBox curveBox;
    AxisRange thetaAxis;          // shared by the curve and difference panels
    AxisRange curveAxis;
    PlotBox differenceBox;
    AxisRange differenceAxis;
    PlotBox changeABox;           // the bars; empty boxes when there are none
    PlotBox changeKBox;
    AxisRange changeAAxis;
    AxisRange changeKAxis;
    double barRowHeight = 0.0;    // bar j's row starts at changeABox.top + j * barRowHeight
    PlotBox extraPanelBox;        // below the bars, the canvas's width less its margins
};

// The axis ranges and boxes of the picture: nice ranges that hold every finite
// value drawn, boxes on a fixed canvas whose height grows with the number of bars.
LinkPictureLayout LayOutLinkPicture(const LinkPicture& picture);

// The linear maps above, not clamped.
double MapToX(const PlotBox& box, const AxisRange& axis, double value);
double MapToY(const PlotBox& box, const AxisRange& axis, double value);

// A range from low to high with a "nice" tick step (1, 2 or 5 times a power of
// ten) giving about targetTicks intervals; the range is widened to multiples of
// the step. Non-finite or empty input gives 0 to 1; a single value is widened.
AxisRange NiceAxis(double low, double high, std::int32_t targetTicks);

// text with the XML special characters written as references, every character
// that XML 1.0 forbids and every byte that is not part of well-formed UTF-8
// written as U+FFFD, and tabs and line ends as blanks.
std::string EscapeXmlText(const std::string& text);

// Appends value with decimals digits after the point to out, as the exact
// decimal expansion of the double rounds it (ties to even); never "-0.00"
// (a value that rounds to zero has no sign), and "NaN" for a value that is not
// finite.
void AppendFixed(std::string& out, double value, std::int32_t decimals);

// The whole SVG file of the picture: same picture, same bytes.
std::string RenderLinkPicture(const LinkPicture& picture);
