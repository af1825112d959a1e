// The network's picture: the forms as a graph (each form placed across by its
// K onto the base, the links as edges labelled by their anchors, the base
// ringed), and each form's test characteristic curve on the base scale.
#include <cmath>

#include "writers/network_report.h"
#include "writers/svg_elements.h"

namespace {

// The panels stand side by side: the graph ends at 60 + 380 = 440, the curves run from 540 to 840,
// and the legend from 860 takes the rest of the 960. Moving one means checking the others.
constexpr double CANVAS_WIDTH = 960.0;
constexpr double CANVAS_HEIGHT = 500.0;
constexpr PlotBox GRAPH_BOX = {60.0, 70.0, 380.0, 340.0};
constexpr PlotBox CURVE_BOX = {540.0, 70.0, 300.0, 340.0};
constexpr double LEGEND_LEFT = 860.0;
constexpr double LEGEND_ROW = 18.0;
// Eighteen rows of 18 take 324, so the line that counts the remaining forms falls at 70 + 10 + 324
// = 404, still above the panel's lower edge at 410.
constexpr std::size_t LEGEND_ROWS = 18;   // forms named beside the curves; more are drawn unnamed
// An edge that passes over forms between its two bows out by this much for
// each form it passes.
constexpr double EDGE_BOW = 36.0;
constexpr double NODE_RADIUS = 14.0;

// The forms' curves take the palette in turn, each with its own dashes.
constexpr LineStyle FORM_STYLES[] = {
    {"#000000", "stroke-width=\"2\""},
    {"#0072B2", "stroke-width=\"2\" stroke-dasharray=\"9 5\""},
    {"#D55E00", "stroke-width=\"2\" stroke-dasharray=\"3 3\""},
    {"#009E73", "stroke-width=\"2\" stroke-dasharray=\"12 4 3 4\""},
    {"#CC79A7", "stroke-width=\"2\" stroke-dasharray=\"1 4\" stroke-linecap=\"round\""},
    {"#E69F00", "stroke-width=\"2\" stroke-dasharray=\"6 2\""},
    {"#56B4E9", "stroke-width=\"2\" stroke-dasharray=\"14 3\""},
};
// Taken from the array, so a style can be added or removed without another change.
constexpr std::size_t STYLE_COUNT = sizeof FORM_STYLES / sizeof FORM_STYLES[0];

// The attributes are put into the tag as they come, so the caller must pass well-formed XML.
std::string Circle(double x, double y, double r, const std::string& attributes) {
    return "<circle cx=\"" + Coordinate(x) + "\" cy=\"" + Coordinate(y) + "\" r=\"" + Coordinate(r) + "\" " +
           attributes + "/>\n";
}

// Works out every form's position first, then which edges and forms to mark, and only then draws,
// with the edges before the forms.
std::string GraphPanel(const NetworkRecord& record) {
    std::vector<double> ks;
    for (const NetworkFormResult& form : record.forms) ks.push_back(form.coefficients.K);
    double low = 0.0, high = 0.0;
    Enclose(ks, low, high);
    const AxisRange axis = NiceAxis(low, high, 5);
    const std::size_t n = record.forms.size();
    std::vector<double> x(n), y(n);
    for (std::size_t f = 0; f < n; ++f) {
        x[f] = ClampToBox(MapToX(GRAPH_BOX, axis, ks[f]), GRAPH_BOX.left, GRAPH_BOX.width);
        // Each form gets the middle of its own row, so forms with equal K stay apart. With four
        // forms the rows are 85 high and the centres fall at 112.5, 197.5, 282.5 and 367.5.
        y[f] = GRAPH_BOX.top + GRAPH_BOX.height * (static_cast<double>(f) + 0.5) / static_cast<double>(n);
    }
    std::string out = Text(GRAPH_BOX.left, GRAPH_BOX.top - 14.0, "font-weight=\"bold\"",
                           "The network: forms by their K onto " + record.formIds[record.base]);
    out += HorizontalAxis(GRAPH_BOX, axis, "K onto the base scale");
    // The edges of a closed path that fails its test, and the forms whose paths
    // disagree, are drawn in vermillion.
    auto failing = [](const NetworkTest& test) { return test.defined && test.p < 0.05; };
    std::vector<bool> edgeFails(record.edges.size(), false), formFails(n, false);
    for (const NetworkCycle& cycle : record.cycles) {
        if (!failing(cycle.test)) continue;
        const std::vector<std::int32_t>& forms = record.paths[cycle.path].forms;
        // Walks the path's neighbouring forms. The last is not joined back to the first here, so a
        // closed path must list its starting form again at the end for all its edges to be marked.
        for (std::size_t s = 0; s + 1 < forms.size(); ++s) {
            for (std::size_t e = 0; e < record.edges.size(); ++e) {
                const NetworkEdge& edge = record.edges[e];
                // An edge is stored in one direction but a path may cross it in either, so both
                // orders are compared.
                if ((edge.first == forms[s] && edge.second == forms[s + 1]) ||
                    (edge.second == forms[s] && edge.first == forms[s + 1])) {
                    edgeFails[e] = true;
                }
            }
        }
    }
    for (std::size_t f = 0; f < n; ++f) formFails[f] = failing(record.forms[f].drift);
    for (std::size_t e = 0; e < record.edges.size(); ++e) {
        const NetworkEdge& edge = record.edges[e];
        const std::string colour = edgeFails[e] ? COLOUR_MARKED : COLOUR_AXIS;
        // A quadratic curve whose control point lies off the chord's middle,
        // square to it; its label at the curve's middle.
        const double x1 = x[edge.first], y1 = y[edge.first], x2 = x[edge.second], y2 = y[edge.second];
        const double dx = x2 - x1, dy = y2 - y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Rows follow the form index, so second - first - 1 is the number of forms between the
        // two, provided first is the smaller index. Neighbours get 0 and a straight line. Dividing
        // by the length makes (-dy, dx) a unit normal: an edge from form 0 to form 2 has its
        // control point 36 off the chord.
        const double bow = length > 0.0 ? EDGE_BOW * static_cast<double>(edge.second - edge.first - 1) / length : 0.0;
        const double cx = (x1 + x2) / 2.0 - dy * bow;
        const double cy = (y1 + y2) / 2.0 + dx * bow;
        out += "<path d=\"M " + Coordinate(x1) + " " + Coordinate(y1) + " Q " + Coordinate(cx) + " " +
               Coordinate(cy) + " " + Coordinate(x2) + " " + Coordinate(y2) + "\" fill=\"none\" stroke=\"" + colour +
               "\" stroke-width=\"" + (edgeFails[e] ? "2.5" : "1.5") + "\"/>\n";
        // The label stands off the curve on the side it bows to.
        const double nx = length > 0.0 ? -dy / length : 0.0;
        const double ny = length > 0.0 ? dx / length : 0.0;
        // The weights 0.25, 0.5 and 0.25 give the quadratic curve's point at half way, which is
        // half as far from the chord as the control point. With a control point 36 off, the
        // curve's middle is 18 off and the label 18 + 12 = 30; the final 4 lowers the baseline to
        // centre the text.
        out += Text(0.25 * x1 + 0.5 * cx + 0.25 * x2 + 12.0 * nx, 0.25 * y1 + 0.5 * cy + 0.25 * y2 + 12.0 * ny + 4.0,
                    "text-anchor=\"middle\" font-size=\"11\" fill=\"#444444\"", std::to_string(edge.anchors));
    }
    // The forms are drawn after the edges so that their white discs cover the line ends that run
    // to the centres.
    for (std::size_t f = 0; f < n; ++f) {
        const bool base = static_cast<std::int32_t>(f) == record.base;
        // The ring's radius of 18 leaves a gap round the disc of 14, so the base stays
        // recognisable whichever colour its own outline has.
        if (base) out += Circle(x[f], y[f], NODE_RADIUS + 4.0, "fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"");
        out += Circle(x[f], y[f], NODE_RADIUS,
                      "fill=\"#FFFFFF\" stroke=\"" + std::string(formFails[f] ? COLOUR_MARKED : COLOUR_AFTER) +
                          "\" stroke-width=\"2\"");
        out += Text(x[f], y[f] + 4.0, "text-anchor=\"middle\" font-size=\"11\"", record.formIds[f]);
    }
    out += Text(GRAPH_BOX.left, GRAPH_BOX.top + GRAPH_BOX.height + 48.0, "font-size=\"11\" fill=\"#444444\"",
                "Edges: forms that share anchors, labelled by their number; the ringed form is the base;");
    out += Text(GRAPH_BOX.left, GRAPH_BOX.top + GRAPH_BOX.height + 62.0, "font-size=\"11\" fill=\"#444444\"",
                "in vermillion a closed path or a form's paths that fail their test at 0.05.");
    return out;
}

std::string CurvePanel(const NetworkRecord& record) {
    double low = 0.0, high = 0.0;
    // The range is carried from form to form, giving all curves one score axis on which they can
    // be compared.
    for (const std::vector<double>& curve : record.formCurves) Enclose(curve, low, high);
    const AxisRange scoreAxis = NiceAxis(low, high, 5);
    // The first and last points serve as the ends of the axis, so curveTheta must not be empty and
    // must be in order.
    const AxisRange thetaAxis = NiceAxis(record.curveTheta.front(), record.curveTheta.back(), 8);
    std::string out = Text(CURVE_BOX.left, CURVE_BOX.top - 14.0, "font-weight=\"bold\"",
                           "Each form's test characteristic curve on the base scale");
    out += HorizontalAxis(CURVE_BOX, thetaAxis, "theta on the scale of " + record.formIds[record.base]);
    out += VerticalAxis(CURVE_BOX, scoreAxis, "expected score");
    // The id must match the clip path that NetworkSvg defines; it confines the curves to the plot
    // box.
    out += "<g clip-path=\"url(#clip-network-curves)\">\n";
    for (std::size_t f = 0; f < record.formCurves.size(); ++f) {
        // Styles repeat after the last: with seven of them, the eighth form looks like the first.
        const LineStyle& style = FORM_STYLES[f % STYLE_COUNT];
        out += Series("form-curve", style, record.curveTheta, record.formCurves[f], CURVE_BOX, thetaAxis, scoreAxis);
    }
    out += "</g>\n";
    // The legend picks its style by the same index and remainder as the curves, which is what ties
    // a name to its line.
    for (std::size_t f = 0; f < record.formCurves.size() && f < LEGEND_ROWS; ++f) {
        const double rowY = CURVE_BOX.top + 10.0 + LEGEND_ROW * static_cast<double>(f);
        out += Line(LEGEND_LEFT, rowY - 4.0, LEGEND_LEFT + 32.0, rowY - 4.0, Stroke(FORM_STYLES[f % STYLE_COUNT]));
        out += Text(LEGEND_LEFT + 38.0, rowY, "", record.formIds[f]);
    }
    // With 20 forms, 18 are named and the row below them reads "and 2 more".
    if (record.formCurves.size() > LEGEND_ROWS) {
        out += Text(LEGEND_LEFT, CURVE_BOX.top + 10.0 + LEGEND_ROW * static_cast<double>(LEGEND_ROWS), "",
                    "and " + std::to_string(record.formCurves.size() - LEGEND_ROWS) + " more");
    }
    return out;
}

}  // namespace

// Writes the file from back to front, since later SVG elements cover earlier ones: the white
// ground, then the title, the graph and the curves.
std::string NetworkSvg(const NetworkRecord& record) {
    const std::string width = Fixed(CANVAS_WIDTH, 0);
    const std::string height = Fixed(CANVAS_HEIGHT, 0);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The view box has the same size as the picture, so the coordinates used in the panels are the
    // picture's own units.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    // The title is free text, and a raw & or < in it would break the XML.
    out += "<title>" + EscapeXmlText("Picture of the network: " + record.title) + "</title>\n";
    out += "<desc>" +
           EscapeXmlText("The forms of the network as a graph, placed by their K onto the base form " +
                         record.formIds[record.base] + ", and each form's test characteristic curve on its scale.") +
           "</desc>\n";
    // The clip path is built from the same box the curves are plotted in, so the two move
    // together.
    out += "<defs>\n" + ClipPath("clip-network-curves", CURVE_BOX) + "</defs>\n";
    out += Rect(0.0, 0.0, CANVAS_WIDTH, CANVAS_HEIGHT, "fill=\"#FFFFFF\"");
    // The group sets the font and fill that every text inherits unless it gives its own; it is
    // closed together with the svg element at the end.
    out += "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#000000\">\n";
    out += Text(24.0, 30.0, "font-size=\"16\" font-weight=\"bold\"", record.title);
    out += GraphPanel(record);
    out += CurvePanel(record);
    out += Text(CANVAS_WIDTH - 24.0, CANVAS_HEIGHT - 10.0, "text-anchor=\"end\" font-size=\"10\" fill=\"#666666\"",
                record.programName + " " + record.programVersion);
    out += "</g>\n</svg>\n";
    return out;
}
