// The network's picture: the forms placed by their K, the edges labelled by
// their anchors, and a closed path that fails its test drawn in vermillion.
#include <gtest/gtest.h>

#include "writers/network_report.h"

namespace {

NetworkRecord Triangle(double p) {
    NetworkRecord record;
    record.title = "three forms";
    record.formIds = {"F1", "F2", "F3"};
    record.edges = {{0, 1, 16, false, {}}, {1, 2, 15, false, {}}, {0, 2, 14, false, {}}};
    record.forms.resize(3);
    for (std::size_t f = 0; f < 3; ++f) {
        record.forms[f].coefficients.A = 1.0;
        record.forms[f].coefficients.K = 0.5 * static_cast<double>(f);
    }
    NetworkPath cycle;
    cycle.forms = {0, 1, 2, 0};
    record.paths.push_back(cycle);
    NetworkCycle check;
    check.path = 0;
    check.test.defined = true;
    check.test.p = p;
    record.cycles.push_back(check);
    record.curveTheta = {-4.0, 0.0, 4.0};
    record.formCurves = {{0.0, 1.0, 2.0}, {0.0, 1.5, 2.0}, {0.1, 1.2, 2.0}};
    return record;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(NetworkPicture, ClosedPathThatFailsItsTestIsDrawnInVermillion) {
    const std::string passing = NetworkSvg(Triangle(0.5));
    const std::string failing = NetworkSvg(Triangle(0.01));
    const std::string vermillionEdge = "fill=\"none\" stroke=\"#D55E00\" stroke-width=\"2.5\"";
    EXPECT_EQ(Count(passing, vermillionEdge), 0u);
    EXPECT_EQ(Count(failing, vermillionEdge), 3u);
    // Each edge labelled by its anchors; each form named on its node and in the legend.
    for (const char* label : {">16</text>", ">15</text>", ">14</text>"}) EXPECT_EQ(Count(failing, label), 1u) << label;
    EXPECT_EQ(Count(failing, ">F2</text>"), 2u);
    EXPECT_EQ(NetworkSvg(Triangle(0.01)), failing);
}
