// The drift panel: a square plot of TO locations against carried FROM
// locations with the identity line; an anchor that drifted lies off it.
#include "writers/drift_panel.h"

#include <algorithm>
#include <cmath>

#include "writers/svg_elements.h"

namespace {

constexpr double CAPTION_HEIGHT = 30.0;
constexpr double AXIS_ROOM_LEFT = 72.0;      // tick numbers and the vertical axis title
constexpr double AXIS_ROOM_BELOW = 52.0;
constexpr double NOTE_ROOM = 24.0;           // the line under the plot
constexpr double POINT_RADIUS = 3.5;
constexpr std::int32_t LOCATION_TICKS = 6;
constexpr const char* COLOUR_DROPPED = "#888888";
constexpr LineStyle STYLE_IDENTITY = {"#888888", "stroke-width=\"1.5\" stroke-dasharray=\"3 3\""};

bool Drawn(const DriftPoint& point) { return Finite(point.carried) && Finite(point.to); }

void AddPoints(const DriftAnchor& anchor, bool dropped, std::vector<DriftPoint>& points) {
    if (anchor.model == ItemModel::NRM) return;
    const std::size_t n = std::min(anchor.toParameters.b.size(), anchor.carried.b.size());
    for (std::size_t k = 0; k < n; ++k) {
        DriftPoint point{anchor.carried.b[k], anchor.toParameters.b[k], anchor.flagged && !dropped, dropped, ""};
        if (k + 1 == n && (point.flagged || dropped)) point.label = anchor.from + (dropped ? " (dropped)" : "");
        points.push_back(point);
    }
}

std::string Circle(double x, double y, const std::string& cls, const char* fill, const char* stroke) {
    return "<circle class=\"" + cls + "\" cx=\"" + Coordinate(x) + "\" cy=\"" + Coordinate(y) + "\" r=\"" +
           Coordinate(POINT_RADIUS) + "\" fill=\"" + fill + "\" stroke=\"" + stroke + "\"/>\n";
}

std::string Caption(const DriftResult& drift) {
    if (drift.rounds.empty()) return "";
    const DriftRound& last = drift.rounds.back();
    std::string text = std::string("The ") + DriftTestName(drift.request.test) + " test, Holm's rule at " +
                       ShortDecimal(drift.request.alpha) + ": ";
    text += last.flagged.empty() ? "no anchor flagged"
                                 : std::to_string(last.flagged.size()) + " flagged (" + DriftNames(last.flagged) + ")";
    if (drift.rounds.size() > 1) text += "; round " + std::to_string(last.round) + " of a purification";
    return text + ". Each location of a polytomous anchor is a point; nominal anchors have none.";
}

}  // namespace

std::vector<DriftPoint> DriftPoints(const DriftResult& drift) {
    std::vector<DriftPoint> points;
    if (drift.rounds.empty()) return points;
    for (std::size_t r = 0; r + 1 < drift.rounds.size(); ++r) {
        for (const DriftAnchor& anchor : drift.rounds[r].anchors) {
            if (anchor.flagged) AddPoints(anchor, true, points);
        }
    }
    for (const DriftAnchor& anchor : drift.rounds.back().anchors) AddPoints(anchor, false, points);
    return points;
}

std::string DriftSvgDescription(const DriftResult& drift, std::int32_t panelNumber) {
    return std::to_string(panelNumber) + ": each anchor's locations on the TO scale against its FROM locations "
           "carried onto it, with the identity line; " +
           (drift.rounds.empty() ? "no anchor was tested for drift."
                                 : "the anchors the drift test flags are named.");
}

std::string DriftSvgPanel(const DriftResult& drift, const PlotBox& box, std::int32_t panelNumber) {
    std::string out = "<g class=\"drift\">\n";
    out += Text(box.left, box.top + 16.0, "font-size=\"14\" font-weight=\"bold\"",
                std::to_string(panelNumber) + ". Anchor drift: TO locations against the FROM locations carried "
                                              "onto the TO scale");
    const std::vector<DriftPoint> points = DriftPoints(drift);
    const bool any = std::any_of(points.begin(), points.end(), Drawn);
    const double side = box.height - CAPTION_HEIGHT - AXIS_ROOM_BELOW - NOTE_ROOM;
    const PlotBox plot{box.left + AXIS_ROOM_LEFT, box.top + CAPTION_HEIGHT, side, side};
    if (!any) {
        const std::string why = drift.rounds.empty()
                                    ? (drift.request.test == DriftTest::None ? "No drift test was asked for."
                                                                             : "No anchor was tested: " + drift.whyNot + ".")
                                    : "No anchor has a location to draw (nominal anchors have none).";
        out += Rect(box.left, plot.top, box.width, 40.0, "fill=\"#F4F4F4\" stroke=\"#BBBBBB\"");
        out += Text(box.left + 12.0, plot.top + 25.0, "class=\"empty-panel\" font-size=\"13\"", why);
        return out + "</g>\n";
    }
    double low = INFINITY, high = -INFINITY;
    for (const DriftPoint& point : points) {
        if (!Drawn(point)) continue;
        low = std::min({low, point.carried, point.to});
        high = std::max({high, point.carried, point.to});
    }
    const AxisRange axis = NiceAxis(low, high, LOCATION_TICKS);
    out += Rect(plot.left, plot.top, plot.width, plot.height, "fill=\"none\" stroke=\"#BBBBBB\"");
    out += VerticalAxis(plot, axis, "TO location");
    out += HorizontalAxis(plot, axis, "FROM location carried onto the TO scale");
    out += Line(MapToX(plot, axis, axis.low), MapToY(plot, axis, axis.low), MapToX(plot, axis, axis.high),
                MapToY(plot, axis, axis.high), "class=\"identity\" " + Stroke(STYLE_IDENTITY));
    // The unflagged first, so that a flagged point is never hidden under one.
    for (const int pass : {0, 1}) {
        for (const DriftPoint& point : points) {
            if (!Drawn(point) || (point.flagged || point.dropped) != (pass == 1)) continue;
            const double x = MapToX(plot, axis, point.carried);
            const double y = MapToY(plot, axis, point.to);
            if (point.dropped) {
                out += Circle(x, y, "drift-dropped", "none", COLOUR_DROPPED);
            } else if (point.flagged) {
                out += Circle(x, y, "drift-flagged", COLOUR_MARKED, "#000000");
            } else {
                out += Circle(x, y, "drift-anchor", "none", COLOUR_AFTER);
            }
            if (!point.label.empty()) {
                out += Text(x + 6.0, y - 6.0,
                            std::string("font-size=\"11\"") + (point.flagged ? " font-weight=\"bold\"" : "") +
                                " fill=\"" + (point.flagged ? "#000000" : COLOUR_DROPPED) + "\"",
                            point.label);
            }
        }
    }
    // The legend right of the plot.
    const double legendX = plot.left + plot.width + 40.0;
    const struct {
        const char* cls;
        const char* fill;
        const char* stroke;
        const char* label;
    } entries[] = {{"drift-anchor", "none", COLOUR_AFTER, "an anchor's location"},
                   {"drift-flagged", COLOUR_MARKED, "#000000", "a flagged anchor's, with its id"},
                   {"drift-dropped", "none", COLOUR_DROPPED, "dropped by purification, as its round tested it"}};
    double legendY = plot.top + 12.0;
    for (const auto& entry : entries) {
        out += Circle(legendX, legendY - 4.0, std::string(entry.cls) + "-legend", entry.fill, entry.stroke);
        out += Text(legendX + 12.0, legendY, "font-size=\"11\" fill=\"#444444\"", entry.label);
        legendY += 18.0;
    }
    out += Line(legendX - 8.0, legendY - 4.0, legendX + 8.0, legendY - 4.0, Stroke(STYLE_IDENTITY));
    out += Text(legendX + 12.0, legendY, "font-size=\"11\" fill=\"#444444\"", "identity: TO = carried FROM");
    out += Text(box.left, plot.top + plot.height + AXIS_ROOM_BELOW + 14.0, "font-size=\"11\" fill=\"#444444\"",
                Caption(drift));
    return out + "</g>\n";
}
