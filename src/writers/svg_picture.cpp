// The SVG picture of a link: the layout of the heading and the three panels on
// a fixed canvas, and the panels drawn from a LinkPicture with the elements of
// writers/svg_elements.h, so the same picture always gives the same bytes.
#include "writers/svg_picture.h"

#include "writers/svg_elements.h"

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
// The curve panel and the difference panel share this left edge and PLOT_WIDTH, so one ability
// value falls on the same x in both. The plots end at 96 + 560 = 656, which leaves 34 units before
// LEGEND_LEFT.
constexpr double PLOT_LEFT = 96.0;            // room for tick numbers and the vertical axis title
constexpr double PLOT_WIDTH = 560.0;
constexpr double LEGEND_LEFT = 690.0;         // the legends stand right of the plots, never over them
constexpr double CURVE_TOP = 150.0;
constexpr double CURVE_HEIGHT = 300.0;
// The curve box ends at 150 + 300 = 450, so 98 units remain for its axis numbers, its title and
// the next panel's caption, which sits at 548 - 16 = 532. Moving one box or changing its height
// means checking the panels below it, because these tops are fixed numbers.
constexpr double DIFFERENCE_TOP = 548.0;
constexpr double DIFFERENCE_HEIGHT = 190.0;
constexpr double BARS_TOP = 846.0;
constexpr double BAR_LABEL_RIGHT = 150.0;     // the pair labels end here
// The two columns cover x from 170 to 500 and from 590 to 920, so a change to CHANGE_WIDTH moves
// the right edge of both and narrows the gap between them.
constexpr double CHANGE_A_LEFT = 170.0;
constexpr double CHANGE_K_LEFT = 590.0;
constexpr double CHANGE_WIDTH = 330.0;
constexpr double BAR_ROW_HEIGHT = 16.0;
constexpr double BAR_THICKNESS = 10.0;
// One or two pairs still get a box three rows high (48 units). Their bars fill it from the top and
// the remaining rows stay blank.
constexpr std::int32_t MIN_BAR_ROWS = 3;
constexpr double EMPTY_BARS_HEIGHT = 40.0;
constexpr double BOTTOM_MARGIN = 92.0;        // tick numbers, axis titles and the note under the bars
constexpr double EXTRA_PANEL_MARGIN = 24.0;   // below a panel added under the bars: the program's name
constexpr double PANEL_CAPTION_RISE = 16.0;   // a panel's caption stands this far above its box
constexpr double CAPTION_LEFT = 24.0;         // every heading and caption starts here
constexpr double GRID_MARK_LENGTH = 7.0;
// Exactly 60 points are still drawn one by one; 61 switch both the marks and the legend wording to
// the range form.
constexpr std::size_t MAX_GRID_MARKS = 60;     // more grid points are drawn as their range

constexpr std::int32_t CURVE_TICKS = 6;
constexpr std::int32_t DIFFERENCE_TICKS = 5;
constexpr std::int32_t CHANGE_TICKS = 4;

// The largest magnitude of the changes of one column.
double LargestChange(const std::vector<PictureBar>& bars, bool ofA) {
    // Starting at zero makes the result 0.0 for an empty list or one without a finite change, so
    // the caller never gets NaN from here.
    double largest = 0.0;
    for (const PictureBar& bar : bars) {
        const double value = ofA ? bar.changeA : bar.changeK;
        if (Finite(value)) largest = std::max(largest, std::fabs(value));
    }
    return largest;
}

// value with four decimals and its standard error, when there is one.
std::string WithError(double value, double error) {
    // A standard error that is not finite counts as absent: 1.0234 with 0.0312 gives "1.0234 (SE
    // 0.0312)", and with NaN just "1.0234".
    return Fixed(value, 4) + (Finite(error) ? " (SE " + Fixed(error, 4) + ")" : "");
}

// The lines stand at fixed baselines (34, 58, 78, 98, 118), so leaving one out does not move the
// others. The last, at 118, still clears the first panel's caption at 134. Titles and names are
// passed on raw because Text escapes them.
std::string Heading(const LinkPicture& picture) {
    std::string out = Text(CAPTION_LEFT, 34.0, "font-size=\"18\" font-weight=\"bold\"",
                           picture.title.empty() ? std::string("(untitled run)") : picture.title);
    out += Text(CAPTION_LEFT, 58.0, "font-size=\"14\"",
                "Model: " + picture.modelName + ";  criterion: " + picture.criterionName);
    if (picture.resultFinite) {
        // With A held fixed, the text "1 (fixed)" replaces both picture.A and its standard error,
        // whatever those fields hold.
        out += Text(CAPTION_LEFT, 78.0, "font-size=\"14\"",
                    "Refined minimum:  A = " + (picture.fixedA ? std::string("1 (fixed)") : WithError(picture.A, picture.seA)) +
                        ",  K = " + WithError(picture.K, picture.seK) + ";  criterion = " +
                        Scientific(picture.criterion, 4) +
                        (picture.seCombined ? ";  SE: item estimates and anchors" : ""));
    }
    out += Text(CAPTION_LEFT, 98.0, "font-size=\"12\" fill=\"#444444\"",
                "The FROM anchors carried onto the TO scale by θ* = A·θ + K, before and after the link.");
    if (!picture.resultFinite) {
        out += Text(CAPTION_LEFT, 118.0, "font-size=\"13\" font-weight=\"bold\"",
                    "The run gave no finite result: only the curves before the transformation are drawn.");
    }
    return out;
}

// Draws the marks standing on the inside of the box's lower edge. Both panels call this after
// closing their clipped group, so nothing cuts off a mark beyond the box; points off the ability
// axis have to be dropped or trimmed here.
std::string GridMarks(const LinkPicture& picture, const LinkPictureLayout& layout, const PlotBox& box) {
    std::string out;
    const double bottom = box.top + box.height;
    // A grid of many points is drawn as its range: a tick a point would be a solid band.
    if (picture.gridPoints.size() > MAX_GRID_MARKS) {
        // The list holds more than 60 points at this place, so both iterators can be dereferenced.
        const auto [lowest, highest] = std::minmax_element(picture.gridPoints.begin(), picture.gridPoints.end());
        // The range is trimmed to the axis: on an axis from -4 to 4, a grid from -6 to 3 is drawn
        // from -4 to 3. A grid wholly outside, say 5 to 9, gives low = 5 and high = 4 and so draws
        // nothing. The data value is the first argument of std::max and std::min on purpose,
        // because they return the first argument when a comparison with NaN fails, and the Finite
        // test then catches it.
        const double low = std::max(*lowest, layout.thetaAxis.low);
        const double high = std::min(*highest, layout.thetaAxis.high);
        if (!Finite(low) || !Finite(high) || low > high) return out;
        const double left = MapToX(box, layout.thetaAxis, low);
        const double right = MapToX(box, layout.thetaAxis, high);
        // Three strokes form a bracket: a full-length mark at each end, joined by a horizontal
        // line at half their height.
        out += Line(left, bottom - GRID_MARK_LENGTH, left, bottom,
                    std::string("class=\"grid-range\" stroke=\"") + COLOUR_GRID + "\" stroke-width=\"1.5\"");
        out += Line(left, bottom - GRID_MARK_LENGTH / 2.0, right, bottom - GRID_MARK_LENGTH / 2.0,
                    std::string("class=\"grid-range\" stroke=\"") + COLOUR_GRID + "\" stroke-width=\"1.5\"");
        out += Line(right, bottom - GRID_MARK_LENGTH, right, bottom,
                    std::string("class=\"grid-range\" stroke=\"") + COLOUR_GRID + "\" stroke-width=\"1.5\"");
        return out;
    }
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
    // The id must match the clip path RenderLinkPicture puts in the defs. Just the series go
    // inside the group: tick numbers and axis titles lie outside the box and would be clipped
    // away.
    out += "<g clip-path=\"url(#clip-curves)\">\n";
    // SVG paints later elements over earlier ones, so the order matters. The dotted curve after
    // the link comes last and stays visible on top of the solid TO curve where the two coincide.
    out += Series("from-before", STYLE_BEFORE, picture.theta, picture.fromBeforeCurve, box, layout.thetaAxis,
                  layout.curveAxis);
    out += Series("to", STYLE_TO, picture.theta, picture.toCurve, box, layout.thetaAxis, layout.curveAxis);
    if (picture.resultFinite) {
        out += Series("from-after", STYLE_AFTER, picture.theta, picture.fromAfterCurve, box, layout.thetaAxis,
                      layout.curveAxis);
    }
    out += "</g>\n";
    out += GridMarks(picture, layout, box);
    // The entries hold pointers to the styles, which works because the style constants live as
    // long as the program. The entries added below follow the same conditions as the curves and
    // marks, so the legend names what the panel can show.
    std::vector<LegendEntry> legend = {{&STYLE_TO, "TO anchors"}, {&STYLE_BEFORE, "FROM anchors, A = 1, K = 0"}};
    if (picture.resultFinite) legend.push_back({&STYLE_AFTER, "FROM anchors, refined A, K"});
    legend.push_back({nullptr, picture.gridPoints.size() > MAX_GRID_MARKS
                                   ? "grid of " + std::to_string(picture.gridPoints.size()) + " points (its range)"
                                   : "grid points (" + std::to_string(picture.gridPoints.size()) + ")"});
    out += Legend(LEGEND_LEFT, box.top, legend);
    return out;
}

std::string DifferencePanel(const LinkPicture& picture, const LinkPictureLayout& layout) {
    const PlotBox& box = layout.differenceBox;
    std::string out = Text(CAPTION_LEFT, box.top - PANEL_CAPTION_RISE, "font-size=\"14\" font-weight=\"bold\"",
                           "2. Where the curves still differ: TO minus FROM");
    out += VerticalAxis(box, layout.differenceAxis, "TO minus FROM");
    out += HorizontalAxis(box, layout.thetaAxis, "Ability θ (TO scale)");
    // The axis is requested symmetrically around zero in LayOutLinkPicture, which is why this line
    // can be placed without testing whether zero lies in range.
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
    // NAN stands for "no after-curve", so the Finite test below drops the line in the same way as
    // for a curve without finite values.
    const double largestAfter = picture.resultFinite ? LargestMagnitude(picture.differenceAfter) : NAN;
    // y is a running baseline that starts below the legend and moves on only when a line is
    // written. With the box at 548, the two maxima stand at 624 and 640 and the first note line at
    // 660; if one maximum is missing, everything after it moves up by 16.
    double y = box.top + 76.0;
    if (Finite(largestBefore)) {
        // Compares with the axis end farther from zero. A largest difference of 0.25 on an axis
        // from -0.05 to 0.05 is marked as off the axis, which tells the reader why the curve is
        // cut at the frame.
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

// One column of bars: the zero line, a bar a pair, the
// axis; a column of A held fixed says so instead.
std::string BarColumn(const LinkPicture& picture, const LinkPictureLayout& layout, bool ofA) {
    const PlotBox& box = ofA ? layout.changeABox : layout.changeKBox;
    const AxisRange& axis = ofA ? layout.changeAAxis : layout.changeKAxis;
    const std::string name = ofA ? "bar-a" : "bar-k";
    std::string out = Rect(box.left, box.top, box.width, box.height, "fill=\"none\" stroke=\"#BBBBBB\"");
    const double bottom = box.top + box.height;
    // Returns before any bar or tick is drawn, so neither the changes in A nor their axis is used
    // in this case. The frame and the title below it stay, which keeps the two columns looking
    // alike.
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
        // The row follows from the index j alone, and BarPanel uses the same formula for the pair
        // labels. For j = 2 with the box at 846, the row runs from 878 to 894, the bar from 881 to
        // 891, and both texts have their baseline at 890. Change the two places together.
        const double rowTop = box.top + static_cast<double>(j) * layout.barRowHeight;
        const double rowMiddle = rowTop + 0.5 * layout.barRowHeight;
        if (!Finite(change)) {
            out += Text(zero + 4.0, rowMiddle + 4.0, "font-size=\"10\" fill=\"#666666\"", "not finite");
            // The row stays reserved because j still advances, so the later bars remain beside
            // their own labels.
            continue;
        }
        const double end = ClampToBox(MapToX(box, axis, change), box.left, box.width);
        // An SVG rectangle may not have a negative width, so it starts at the smaller x. With zero
        // at 335, a negative change ending at 250 becomes x = 250 and width 85.
        out += Rect(std::min(zero, end), rowMiddle - BAR_THICKNESS / 2.0, std::fabs(end - zero), BAR_THICKNESS,
                    "class=\"" + name + "\" fill=\"" + COLOUR_BAR + "\" stroke=\"" + COLOUR_AFTER +
                        "\" stroke-width=\"0.75\"");
    }
    // Drawn after the bars so that their fill and outline do not cover it.
    out += Line(zero, box.top, zero, bottom, std::string("stroke=\"") + COLOUR_AXIS + "\"");
    out += HorizontalAxis(box, axis, ofA ? "Change in A when the pair is left out"
                                         : "Change in K when the pair is left out");
    return out;
}

std::string BarPanel(const LinkPicture& picture, const LinkPictureLayout& layout) {
    const PlotBox& boxA = layout.changeABox;
    std::string out = Text(CAPTION_LEFT, boxA.top - PANEL_CAPTION_RISE, "font-size=\"14\" font-weight=\"bold\"",
                           "3. Which anchors move the link: each pair left out in turn");
    // The empty panel uses just the top of the box: LayOutLinkPicture gives the change boxes no
    // width when there are no pairs, so the frame's size comes from the canvas here.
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
        out += Text(BAR_LABEL_RIGHT, y, "text-anchor=\"end\" font-size=\"11\"", bar.fromItem + " / " + bar.toItem);
    }
    out += BarColumn(picture, layout, true);
    out += BarColumn(picture, layout, false);
    // The note sits 62 units below the box, inside the 92 of BOTTOM_MARGIN. Without an extra
    // panel, the program's name follows 20 units lower.
    const double note = boxA.top + boxA.height + 62.0;
    out += Text(CAPTION_LEFT, note, "font-size=\"11\" fill=\"#444444\"", picture.barsNote);
    return out;
}

// Returns plain text with raw quotes; RenderLinkPicture escapes the whole of it once, so escaping
// a part here would escape it twice. The range -4 to 4 is written out in the text, while the axis
// takes its ends from PICTURE_THETA_LOW and PICTURE_THETA_HIGH, so they need to change together.
std::string Description(const LinkPicture& picture) {
    std::string text = "The linking of the run \"" + picture.title + "\" (" + picture.modelName +
                       ") panel by panel. 1: the characteristic curves of the anchors over θ from -4 to 4: "
                       "the TO anchors, the FROM anchors before the transformation (A = 1, K = 0)";
    if (picture.resultFinite) {
        text += " and after it (the refined " + picture.criterionName + " minimum, A = " + Fixed(picture.A, 4) +
                ", K = " + Fixed(picture.K, 4) + ")";
    } else {
        text += "; the run gave no finite result";
    }
    text += ", with the run's " + std::to_string(picture.gridPoints.size()) +
            " grid points marked. 2: the TO curve minus the FROM curve before and after. "
            "3: each anchor pair's leave-one-out change in A and K: what the pair does to the link.";
    if (picture.extraPanelHeight > 0.0) text += " " + picture.extraPanelDescription;
    return text;
}

}  // namespace

// Works out all boxes and axes from the picture before anything is drawn. The panels take their
// positions from this result, so the choices made here on resultFinite and on empty bars have to
// match the ones made while drawing.
LinkPictureLayout LayOutLinkPicture(const LinkPicture& picture) {
    LinkPictureLayout layout;
    layout.width = CANVAS_WIDTH;
    layout.curveBox = {PLOT_LEFT, CURVE_TOP, PLOT_WIDTH, CURVE_HEIGHT};
    layout.thetaAxis = {PICTURE_THETA_LOW, PICTURE_THETA_HIGH, 1.0};

    // The reversed infinities are an empty range that the first finite value replaces. If no curve
    // has a finite value, low stays above high and the default AxisRange is used instead of
    // calling NiceAxis with infinite ends.
    double low = INFINITY;
    double high = -INFINITY;
    Enclose(picture.toCurve, low, high);
    Enclose(picture.fromBeforeCurve, low, high);
    if (picture.resultFinite) Enclose(picture.fromAfterCurve, low, high);
    layout.curveAxis = low <= high ? NiceAxis(low, high, CURVE_TICKS) : AxisRange{};

    // The difference panel's axis holds the curve after the link (the one
    // before may leave it) and zero; with no after-curve, the one before.
    layout.differenceBox = {PLOT_LEFT, DIFFERENCE_TOP, PLOT_WIDTH, DIFFERENCE_HEIGHT};
    // The fallbacks run in order: the largest difference after the link, then the one before, then
    // 1.0. Zero is rejected as well as NaN because it would ask for an axis without length. A
    // reach of 0.02 asks for -0.022 to 0.022, so the extra tenth keeps the curve's peak off the
    // frame.
    double reach = picture.resultFinite ? LargestMagnitude(picture.differenceAfter) : NAN;
    if (!Finite(reach) || reach == 0.0) reach = LargestMagnitude(picture.differenceBefore);
    if (!Finite(reach) || reach == 0.0) reach = 1.0;
    layout.differenceAxis = NiceAxis(-1.1 * reach, 1.1 * reach, DIFFERENCE_TICKS);

    // The cast gives std::max below two arguments of the same type. Ten pairs make the boxes 160
    // units high, a single pair 48.
    const auto rows = static_cast<std::int32_t>(picture.bars.size());
    layout.barRowHeight = BAR_ROW_HEIGHT;
    const double barsHeight = picture.bars.empty()
                                  ? EMPTY_BARS_HEIGHT
                                  : BAR_ROW_HEIGHT * static_cast<double>(std::max(rows, MIN_BAR_ROWS));
    if (!picture.bars.empty()) {
        layout.changeABox = {CHANGE_A_LEFT, BARS_TOP, CHANGE_WIDTH, barsHeight};
        layout.changeKBox = {CHANGE_K_LEFT, BARS_TOP, CHANGE_WIDTH, barsHeight};
        // A little beyond the largest change or threshold, so neither lies on the frame.
        const double reachA = 1.1 * LargestChange(picture.bars, true);
        const double reachK = 1.1 * LargestChange(picture.bars, false);
        layout.changeAAxis = NiceAxis(-reachA, reachA, CHANGE_TICKS);
        layout.changeKAxis = NiceAxis(-reachK, reachK, CHANGE_TICKS);
    } else {
        // Both boxes still need a valid top and height, since BarPanel places its caption and the
        // replacement text from them. The change axes keep their defaults and are not read,
        // because BarPanel returns before drawing the columns.
        layout.changeABox = {24.0, BARS_TOP, 0.0, barsHeight};
        layout.changeKBox = layout.changeABox;
    }
    layout.height = BARS_TOP + barsHeight + BOTTOM_MARGIN;
    if (picture.extraPanelHeight > 0.0) {
        // The box must be set before the height grows, as the old bottom of the canvas is its top.
        // With ten pairs the canvas is 846 + 160 + 92 = 1098 high; an extra panel of 200 then
        // starts at 1098 and the canvas becomes 1322.
        layout.extraPanelBox = {24.0, layout.height, CANVAS_WIDTH - 48.0, picture.extraPanelHeight};
        layout.height += picture.extraPanelHeight + EXTRA_PANEL_MARGIN;
    }
    return layout;
}

// Builds the document in painting order, from one layout shared by the panels and the clip paths.
// Text set through Text is escaped there, while the title and the description are written directly
// and need EscapeXmlText.
std::string RenderLinkPicture(const LinkPicture& picture) {
    const LinkPictureLayout layout = LayOutLinkPicture(picture);
    const std::string width = Fixed(layout.width, 0);
    const std::string height = Fixed(layout.height, 0);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox repeats the width and height, so one unit of the layout is one pixel at the
    // picture's natural size.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    out += "<title>" + EscapeXmlText("Picture of the link: " + (picture.title.empty() ? std::string("(untitled run)")
                                                                                       : picture.title)) +
           "</title>\n";
    out += "<desc>" + EscapeXmlText(Description(picture)) + "</desc>\n";
    out += "<defs>\n" + ClipPath("clip-curves", layout.curveBox) +
           ClipPath("clip-differences", layout.differenceBox) + "</defs>\n";
    // The background comes first because anything painted before it would be hidden; without it
    // the picture would be transparent.
    out += Rect(0.0, 0.0, layout.width, layout.height, "fill=\"#FFFFFF\"");
    // The group sets the default font, size and fill, which the texts inherit unless their own
    // attributes say otherwise.
    out += "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#000000\">\n";
    out += Heading(picture);
    out += CurvePanel(picture, layout);
    out += DifferencePanel(picture, layout);
    out += BarPanel(picture, layout);
    // The extra panel is inserted as it stands, without escaping, so it must already be
    // well-formed SVG drawn in canvas coordinates. The layout keeps extraPanelBox free for it
    // under the same height condition.
    if (picture.extraPanelHeight > 0.0) out += picture.extraPanel;
    // Placed from the final height, so an extra panel pushes this line down with the canvas edge.
    out += Text(layout.width - 24.0, layout.height - 10.0, "text-anchor=\"end\" font-size=\"10\" fill=\"#666666\"",
                picture.programName + " " + picture.programVersion);
    out += "</g>\n</svg>\n";
    return out;
}
