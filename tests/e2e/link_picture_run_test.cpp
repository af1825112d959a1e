// The picture of a link through the real program: a small two-parameter run
// whose SVG is checked as XML and whose curves are checked point by point against
// the logistic model computed here, and the same picture whatever other report
// files the run writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

struct Item {
    double a;
    double b;
};

// Four TO anchors, and four FROM anchors made from them by theta* = 1.2 theta +
// 0.3 (a/1.2, (b - 0.3)/1.2) and then moved a little, so the link has something
// to fit and every pair has an influence.
const std::vector<Item> TO_ITEMS = {{1.0, -1.0}, {1.5, 0.0}, {0.8, 1.0}, {1.2, 0.5}};
const std::vector<Item> FROM_ITEMS = {{1.21, -1.08}, {1.79, -0.255}, {0.96, 0.59}, {1.45, 0.16}};

std::string ItemFile(const std::vector<Item>& items) {
    std::string text;
    char line[32];
    for (const Item& item : items) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f\n", item.a, item.b);
        text += line;
    }
    return text;
}

// Nine grid points, both tests logistic, all four items anchors on both sides.
const std::string ANSWERS =
    "SMALL 2PL LINK\n9\nD\n2\nfrom_items.dat\n(2F10.4)\n4\nL\nto_items.dat\n(2F10.4)\n4\nL\n"
    "from_items_on_to.dat\nN\nY\n1-4:\n1-4:\n";

void WriteSmallRun(const ScratchDirectory& dir) {
    dir.Write("to_items.dat", ItemFile(TO_ITEMS));
    dir.Write("from_items.dat", ItemFile(FROM_ITEMS));
}

// The expected score of items at theta with the FROM metric carried onto the TO
// metric by (A, K): each item's slope a/A and location A b + K.
double ExpectedScore(const std::vector<Item>& items, double A, double K, double theta) {
    double score = 0.0;
    for (const Item& item : items) score += 1.0 / (1.0 + std::exp(-(item.a / A) * (theta - (A * item.b + K))));
    return score;
}

// The number after label on the listing's line of the result (" A=     1.2026  K=      0.3025").
double ResultNumber(const std::string& listing, const std::string& label) {
    const std::size_t line = listing.find("\r\n A= ");
    const std::size_t at = line == std::string::npos ? line : listing.find(label, line);
    if (at == std::string::npos) return NAN;
    return std::stod(listing.substr(at + label.size(), 12));
}

struct Point {
    double x;
    double y;
};

// The points of the one polyline of class name.
std::vector<Point> Polyline(const std::string& svg, const std::string& name) {
    const std::regex pattern("<polyline class=\"" + name + "\" points=\"([^\"]*)\"");
    std::vector<Point> points;
    std::int32_t count = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator(); ++it) {
        ++count;
        const std::string list = (*it)[1];
        const std::regex pair("(-?[0-9.]+),(-?[0-9.]+)");
        for (auto p = std::sregex_iterator(list.begin(), list.end(), pair); p != std::sregex_iterator(); ++p) {
            points.push_back({std::stod((*p)[1]), std::stod((*p)[2])});
        }
    }
    EXPECT_EQ(count, 1) << "polylines of class " << name;
    return points;
}

struct Box {
    double left = NAN;
    double top = NAN;
    double width = NAN;
    double height = NAN;
};

Box ClipBox(const std::string& svg, const std::string& id) {
    const std::regex pattern("<clipPath id=\"" + id +
                             "\"><rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"/>");
    std::smatch match;
    if (!std::regex_search(svg, match, pattern)) return {};
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4])};
}

// The tick numbers of the vertical axis left of box: right-aligned numbers left
// of it whose baseline is within the box's height (or just under it).
std::vector<double> VerticalTicks(const std::string& svg, const Box& box) {
    const std::regex pattern("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\" text-anchor=\"end\">(-?[0-9.]+)</text>");
    std::vector<double> ticks;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]);
        const double y = std::stod((*it)[2]);
        if (x < box.left && y >= box.top && y <= box.top + box.height + 6.0) ticks.push_back(std::stod((*it)[3]));
    }
    return ticks;
}

// A minimal well-formedness check without a parser: an XML declaration, then one
// element that holds all others, every start tag closed in order.
void ExpectNestedTags(const std::string& svg) {
    ASSERT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    std::vector<std::string> open;
    std::int32_t roots = 0;
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        const std::size_t end = svg.find('>', at);
        ASSERT_NE(end, std::string::npos) << "unclosed tag at " << at;
        const std::string tag = svg.substr(at + 1, end - at - 1);
        if (tag[0] == '?' || tag[0] == '!') continue;
        if (tag[0] == '/') {
            ASSERT_FALSE(open.empty()) << "</" << tag << " closes nothing";
            ASSERT_EQ(open.back(), tag.substr(1)) << "at " << at;
            open.pop_back();
            continue;
        }
        if (open.empty()) ++roots;
        if (tag.back() != '/') open.push_back(tag.substr(0, tag.find_first_of(" \n")));
    }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(roots, 1);
}

bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(LinkPictureRun, CurvesOfASmallRunAreTheModelOnTheDocumentedAxes) {
    ScratchDirectory dir;
    WriteSmallRun(dir);
    ProcessResult result = RunProgramBinary(dir.path(), ANSWERS, {"--plot", "link.svg"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::string svg = dir.Read("link.svg");
    ExpectNestedTags(svg);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_NE(svg.find("<title>Picture of the link: SMALL 2PL LINK</title>"), std::string::npos);

    const std::string listing = dir.Read("KOV.LIS");
    const double A = ResultNumber(listing, " A=");
    const double K = ResultNumber(listing, " K=");
    ASSERT_TRUE(std::isfinite(A) && std::isfinite(K));
    EXPECT_NEAR(A, 1.2, 0.05);
    EXPECT_NEAR(K, 0.3, 0.05);

    // x = left + (theta + 4) / 8 * width; y = top + (high - value) / (high - low) * height.
    const Box box = ClipBox(svg, "clip-curves");
    ASSERT_TRUE(std::isfinite(box.left));
    const std::vector<double> ticks = VerticalTicks(svg, box);
    ASSERT_GE(ticks.size(), 3u);
    const double low = *std::min_element(ticks.begin(), ticks.end());
    const double high = *std::max_element(ticks.begin(), ticks.end());
    EXPECT_LE(low, 0.1);
    EXPECT_GE(high, 3.9);

    struct Curve {
        const char* name;
        const std::vector<Item>* items;
        double A;
        double K;
    };
    // The listing rounds A and K to four decimals: at most a few hundredths of a
    // unit on the canvas; the coordinates themselves are written to two decimals.
    constexpr double TOLERANCE = 0.05;
    for (const Curve& curve : {Curve{"to", &TO_ITEMS, 1.0, 0.0}, Curve{"from-before", &FROM_ITEMS, 1.0, 0.0},
                               Curve{"from-after", &FROM_ITEMS, A, K}}) {
        SCOPED_TRACE(curve.name);
        const std::vector<Point> points = Polyline(svg, curve.name);
        ASSERT_EQ(points.size(), 161u);
        for (std::size_t i = 0; i < points.size(); i += 20) {
            SCOPED_TRACE(i);
            const double theta = -4.0 + 0.05 * static_cast<double>(i);
            const double value = ExpectedScore(*curve.items, curve.A, curve.K, theta);
            EXPECT_NEAR(points[i].x, box.left + (theta + 4.0) / 8.0 * box.width, 0.006);
            EXPECT_NEAR(points[i].y, box.top + (high - value) / (high - low) * box.height, TOLERANCE);
        }
    }
    // The transformation brings the FROM curve onto the TO curve: at theta = 0,
    // far closer after than before.
    const double before = std::fabs(ExpectedScore(FROM_ITEMS, 1.0, 0.0, 0.0) - ExpectedScore(TO_ITEMS, 1.0, 0.0, 0.0));
    const double after = std::fabs(ExpectedScore(FROM_ITEMS, A, K, 0.0) - ExpectedScore(TO_ITEMS, 1.0, 0.0, 0.0));
    EXPECT_LT(after, before / 5.0);

    // The nine grid points -4 to 4 marked on the theta axes, and one bar each in A
    // and K for the four pairs, labelled by their item numbers.
    const std::regex gridMark("<line x1=\"([0-9.]+)\"[^>]*class=\"grid-point\"");
    std::vector<double> marks;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), gridMark); it != std::sregex_iterator(); ++it) {
        marks.push_back(std::stod((*it)[1]));
    }
    // Under the curves and again under their differences.
    ASSERT_EQ(marks.size(), 18u);
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], box.left + (i % 9) / 8.0 * box.width, 0.006);
    for (const char* bar : {"class=\"bar-a", "class=\"bar-k"}) {
        std::size_t count = 0;
        for (std::size_t at = svg.find(bar); at != std::string::npos; at = svg.find(bar, at + 1)) ++count;
        EXPECT_EQ(count, 4u) << bar;
    }
    // A marked pair's label starts with "* ".
    for (const char* label : {"1 / 1<", "2 / 2<", "3 / 3<", "4 / 4<"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }

    if (!HaveCommand("xmllint")) GTEST_SKIP() << "xmllint not found: the SVG was checked by the tag scan only";
    const std::string check = "xmllint --noout '" + (dir / "link.svg").string() + "' 2>'" +
                              (dir / "xmllint.txt").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << dir.Read("xmllint.txt");
}

// The picture does not depend on which other report files the run writes:
// the small run and every example.
TEST(LinkPictureRun, SamePictureAloneAndWithTheReports) {
    const std::vector<std::string> runs = {"small", "2pl", "3pl-normal", "graded", "nominal"};
    const auto prepare = [](const std::string& run, ScratchDirectory& dir) {
        if (run == "small") {
            WriteSmallRun(dir);
            return std::string(ANSWERS);
        }
        for (const auto& entry : std::filesystem::directory_iterator(std::string(CCLINK_EXAMPLES) + "/" + run)) {
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        }
        return dir.Read("answers.txt");
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(run);
        ScratchDirectory alone;
        const std::string answers = prepare(run, alone);
        ASSERT_EQ(RunProgramBinary(alone.path(), answers, {"--plot", "link.svg"}).exitStatus, 0);
        const std::string picture = alone.Read("link.svg");
        ASSERT_FALSE(picture.empty());
        const std::vector<std::vector<std::string>> withReports = {
            {"--report", "link.txt", "--plot", "link.svg"},
            {"--plot", "link.svg", "--json", "link.json"},
            {"--report", "link.txt", "--json", "link.json", "--plot", "link.svg"},
        };
        for (const auto& arguments : withReports) {
            SCOPED_TRACE(arguments[0] + " " + arguments[2]);
            ScratchDirectory dir;
            prepare(run, dir);
            ASSERT_EQ(RunProgramBinary(dir.path(), answers, arguments).exitStatus, 0);
            EXPECT_EQ(dir.Read("link.svg"), picture);
        }
    }
}
