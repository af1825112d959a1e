// The SVG picture of a link, from hand-filled pictures: a real parser and a real
// renderer accept the file, curve points map back to their data through the
// documented axis maps, values that are not finite never reach the file, the
// title is escaped, and the same picture gives the same bytes.
#include "writers/svg_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/process_run.h"

namespace {

// A small picture whose curves run from 0 to 8 exactly, so the vertical axis is
// 0 to 8 in steps of 2 (six intervals wanted: 8/6 rounds up to the nice step 2).
LinkPicture SmallPicture() {
    LinkPicture picture;
    picture.title = "Forms X and Y";
    picture.modelName = "dichotomous, two-parameter logistic";
    picture.A = 1.25;
    picture.K = -0.5;
    picture.criterion = 0.00125;
    picture.criterionName = "Stocking-Lord";
    picture.seA = 0.0125;
    picture.seK = 0.025;
    picture.programName = "cclink";
    picture.programVersion = "1.0";
    picture.curveAxisTitle = "Expected score of the anchors";
    for (int i = 0; i <= 160; ++i) {
        const double theta = -4.0 + 8.0 * i / 160.0;
        picture.theta.push_back(theta);
        picture.toCurve.push_back(8.0 / (1.0 + std::exp(-1.7 * theta)));
        picture.fromBeforeCurve.push_back(4.0 + 0.5 * theta);
        picture.fromAfterCurve.push_back(4.0 + 0.9 * theta);
        // TO minus FROM: -0.5 to 0.5 before the link, -0.02 to 0.02 after.
        picture.differenceBefore.push_back(0.125 * theta);
        picture.differenceAfter.push_back(0.005 * theta);
    }
    // The logistic comes close to 0 and 8 but does not reach them: at theta = -4 it is about
    // 0.009. Pinning both ends makes the curves span exactly 0 to 8. The other two curves stay
    // inside, at 2 to 6 and 0.4 to 7.6, so they do not widen the axis.
    picture.toCurve.front() = 0.0;
    picture.toCurve.back() = 8.0;
    for (int i = 0; i < 5; ++i) picture.gridPoints.push_back(-4.0 + 2.0 * i);
    picture.differenceNote = {"The Stocking-Lord criterion", "is the mean of its square", "at the grid points."};
    // Tests below expect three bars of each kind from these pairs, so the pair with a change of
    // 0.0 must still get its bar. Adding or removing a pair changes those counts.
    picture.bars = {{"1", "2", 0.01, -0.02}, {"3", "4", -0.08, 0.01}, {"5", "6", 0.02, 0.0}};
    picture.barsNote = "What each pair does to the link.";
    return picture;
}

// Asks the shell whether it can find the program and reads exit status 0 as yes. The name goes
// into the command as it stands, so pass a plain program name.
bool ToolPresent(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Every point of each polyline of class name, in order, pieces one after another.
struct Point {
    double x;
    double y;
};
// Reads the drawn points back out of the SVG text. The pattern wants class as the first attribute
// and points right after it, so changing that order in the renderer makes this return nothing. The
// closing quote after name keeps "to" from matching a longer class name. Name becomes part of a
// regular expression, so it must hold no special characters.
std::vector<std::vector<Point>> Polylines(const std::string& svg, const std::string& name) {
    std::vector<std::vector<Point>> pieces;
    const std::regex polyline("<polyline class=\"" + name + "\" points=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it) {
        std::vector<Point> piece;
        // The copy must be a named string: the iterator below keeps positions inside it and would
        // be left dangling by a temporary.
        const std::string points = (*it)[1];
        // Accepts plain decimals with an optional minus. A coordinate in exponent form would not
        // be read whole, and the point counts or positions checked by the callers would then be
        // off.
        const std::regex pair("(-?[0-9.]+),(-?[0-9.]+)");
        for (auto p = std::sregex_iterator(points.begin(), points.end(), pair); p != std::sregex_iterator(); ++p) {
            piece.push_back({std::stod((*p)[1]), std::stod((*p)[2])});
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// The search resumes one character after each hit, so overlapping hits count too. Callers leave
// off the closing quote, as in class="bar-a, when an element with a further class in the same
// attribute should be counted as well.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(SvgPicture, RealParserAndRendererAcceptEveryKindOfPicture) {
    const bool haveParser = ToolPresent("xmllint");
    const bool haveRenderer = ToolPresent("rsvg-convert");
    // Skips when both tools are missing. With one of them installed the test still runs and checks
    // with that one.
    if (!haveParser && !haveRenderer) GTEST_SKIP() << "neither xmllint nor rsvg-convert is installed";
    LinkPicture noResult = SmallPicture();
    noResult.resultFinite = false;
    noResult.A = NAN;
    noResult.K = INFINITY;
    noResult.criterion = NAN;
    LinkPicture noBars = SmallPicture();
    noBars.bars.clear();
    noBars.barsEmptyText = "Fewer than three anchor pairs (2).";
    LinkPicture nasty = SmallPicture();
    // Puts the five XML special characters, two control characters and two bytes that are not
    // valid UTF-8 into the title: 0xff cannot occur in UTF-8, and 0xc3 begins a two-byte character
    // that the string cuts off.
    nasty.title = "<&\"'>\x01\x1f\xff\xc3";
    nasty.curveAxisTitle = "Expected category number\n(categories scored 1 to m)";
    nasty.toCurve[40] = NAN;
    nasty.fromBeforeCurve[41] = INFINITY;
    // One value against 161 theta points: the renderer has to cope with a curve whose length does
    // not match the theta vector.
    nasty.differenceAfter = {NAN};
    nasty.bars[1].changeK = NAN;
    // Left as constructed, with empty vectors and strings, to show that a picture without data
    // still gives a file the tools accept.
    LinkPicture empty;
    struct Case {
        const char* name;
        LinkPicture picture;
    };
    const std::vector<Case> cases = {
        {"small", SmallPicture()}, {"no finite result", noResult}, {"no bars", noBars}, {"nasty values", nasty},
        {"nothing filled in", empty}};
    testsupport::ScratchDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        directory.Write("picture.svg", RenderLinkPicture(c.picture));
        const std::string file = (directory / "picture.svg").string();
        if (haveParser) {
            // The single quotes keep a path with blanks in one piece. The tool reports a file it
            // cannot accept through a nonzero exit status.
            EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
        }
        if (haveRenderer) {
            const std::string png = (directory / "picture.png").string();
            EXPECT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + file + "'").c_str()), 0);
            EXPECT_TRUE(directory.Exists("picture.png"));
        }
    }
}

TEST(SvgPicture, CurvePointsMapBackToTheirData) {
    const LinkPicture picture = SmallPicture();
    const std::string svg = RenderLinkPicture(picture);
    const PlotBox box = LayOutLinkPicture(picture).curveBox;
    // The axes by hand: theta -4 to 4; the curves span 0 to 8, which is the axis.
    const auto thetaAt = [&](double x) { return -4.0 + (x - box.left) / box.width * 8.0; };
    // SVG y grows downwards, so the top of the box is the high end of the axis: y = top gives 8
    // and y = top + height gives 0.
    const auto valueAt = [&](double y) { return 8.0 - (y - box.top) / box.height * 8.0; };
    // A coordinate written with two decimals is off by at most 0.005, so 0.006 leaves a little
    // room. The factor turns that distance on the canvas into units of the axis, here 8 across the
    // box.
    const double thetaTolerance = 0.006 / box.width * 8.0;
    const double valueTolerance = 0.006 / box.height * 8.0;
    struct Curve {
        const char* name;
        // Refers to the vectors in picture, which outlives the loop, so nothing is copied.
        const std::vector<double>& values;
    };
    for (const Curve& curve : {Curve{"to", picture.toCurve}, Curve{"from-before", picture.fromBeforeCurve},
                               Curve{"from-after", picture.fromAfterCurve}}) {
        SCOPED_TRACE(curve.name);
        const auto pieces = Polylines(svg, curve.name);
        // Stops the test here if the curve is missing or broken into pieces, because the lines
        // below index pieces[0].
        ASSERT_EQ(pieces.size(), 1u);
        ASSERT_EQ(pieces[0].size(), picture.theta.size());
        // Both ends, the middle at theta = 0, and two points in between: 37 is theta -2.15 and 123
        // is theta 2.15.
        for (std::size_t i : {0u, 37u, 80u, 123u, 160u}) {
            EXPECT_NEAR(thetaAt(pieces[0][i].x), picture.theta[i], thetaTolerance) << "point " << i;
            EXPECT_NEAR(valueAt(pieces[0][i].y), curve.values[i], valueTolerance) << "point " << i;
        }
    }
    // The differences after the link reach 0.02: 1.1 times that, 0.022, wants
    // steps of 0.0088, which round to 0.01, so the axis is -0.03 to 0.03; at
    // theta = 2 the difference after is 0.01.
    const PlotBox lower = LayOutLinkPicture(picture).differenceBox;
    const auto pieces = Polylines(svg, "difference-after");
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].size(), picture.theta.size());
    // Point 120 is theta = -4 + 8 * 120 / 160 = 2, three quarters of the way across. Its
    // difference of 0.01 lies a third of the way down an axis from 0.03 to -0.03.
    EXPECT_NEAR(pieces[0][120].x, lower.left + (2.0 + 4.0) / 8.0 * lower.width, 0.006);
    EXPECT_NEAR(pieces[0][120].y, lower.top + (0.03 - 0.01) / 0.06 * lower.height, 0.006);
}

TEST(SvgPicture, ValuesThatAreNotFiniteBreakTheLineAndNeverReachTheFile) {
    LinkPicture picture = SmallPicture();
    picture.toCurve[50] = NAN;
    picture.toCurve[51] = INFINITY;
    picture.toCurve[100] = -INFINITY;
    picture.fromBeforeCurve[159] = NAN;   // leaves a last point alone
    picture.differenceBefore[2] = NAN;
    picture.bars[0].changeA = NAN;
    const std::string svg = RenderLinkPicture(picture);
    const auto to = Polylines(svg, "to");
    // The bad values at 50, 51 and 100 leave the points 0 to 49, 52 to 99 and 101 to 160, which
    // makes pieces of 50, 48 and 60 points. The two neighbouring bad values make one gap, with no
    // empty piece between them.
    ASSERT_EQ(to.size(), 3u);
    EXPECT_EQ(to[0].size(), 50u);
    EXPECT_EQ(to[1].size(), 48u);
    EXPECT_EQ(to[2].size(), 60u);
    EXPECT_EQ(Polylines(svg, "from-before").size(), 1u);
    // With point 159 gone, point 160 has no neighbour to draw a line to, so it is drawn as a
    // circle and not lost.
    EXPECT_EQ(Count(svg, "<circle class=\"from-before\""), 1u);
    // The gap at index 2 leaves points 0 and 1, and two points are enough for a polyline.
    EXPECT_EQ(Polylines(svg, "difference-before").size(), 2u);
    EXPECT_EQ(Count(svg, "class=\"bar-a"), 2u);
    // The search covers the whole file, captions included, so a wording such as "information"
    // would fail it as well.
    for (const char* bad : {"nan", "NaN", "inf"}) EXPECT_EQ(svg.find(bad), std::string::npos) << bad;
}

TEST(SvgPicture, PointsFarOffTheAxisStayNearTheirBox) {
    LinkPicture picture = SmallPicture();
    // Both values are finite, but 1e308 minus -1e308 exceeds the largest double and becomes
    // infinite.
    picture.fromAfterCurve[10] = 1e308;    // the span overflows: the axis falls back to 0 to 1
    picture.fromAfterCurve[11] = -1e308;
    const std::string svg = RenderLinkPicture(picture);
    const PlotBox box = LayOutLinkPicture(picture).curveBox;
    const auto after = Polylines(svg, "from-after");
    // Finite values do not break the line, however large they are, so the curve stays in one piece
    // with its full number of points.
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after[0].size(), picture.theta.size());
    for (const Point& point : after[0]) {
        // On an axis from 0 to 1 an ordinary value such as 7.6 would already lie more than six box
        // heights above the top. The renderer has to limit y to two box heights beyond either
        // edge, and the clip path checked below hides what lies outside the box.
        EXPECT_GE(point.y, box.top - 2.0 * box.height);
        EXPECT_LE(point.y, box.top + 3.0 * box.height);
    }
    EXPECT_NE(svg.find("<g clip-path=\"url(#clip-curves)\">"), std::string::npos);
}

TEST(SvgPicture, NoFiniteResultDrawsTheCurvesBeforeAndSaysSo) {
    LinkPicture picture = SmallPicture();
    picture.resultFinite = false;
    picture.A = NAN;
    picture.K = NAN;
    picture.fromAfterCurve.assign(picture.theta.size(), NAN);
    const std::string svg = RenderLinkPicture(picture);
    EXPECT_EQ(Polylines(svg, "to").size(), 1u);
    EXPECT_EQ(Polylines(svg, "from-before").size(), 1u);
    EXPECT_EQ(Count(svg, "class=\"from-after\""), 0u);
    // The values in differenceAfter are still finite here, unlike those of the after-curve, so it
    // is resultFinite = false that must keep this curve and its "largest after" note out.
    EXPECT_EQ(Count(svg, "class=\"difference-after\""), 0u);
    EXPECT_EQ(svg.find("Refined minimum"), std::string::npos);
    EXPECT_NE(svg.find("The run gave no finite result"), std::string::npos);
    EXPECT_EQ(svg.find("largest after"), std::string::npos);
    EXPECT_EQ(svg.find("A = "), svg.find("A = 1, K = 0"));   // no A of the run anywhere
    EXPECT_EQ(svg.find("NaN"), std::string::npos);
}

// The axis of the differences is the after-curve's, which the curve before
// the link leaves: the largest of each is written in numbers, skipping values
// that are not finite, and left out when there is none.
TEST(SvgPicture, LargestDifferencesAreWrittenInNumbers) {
    LinkPicture picture = SmallPicture();
    // Bad values near the start leave both ends alone, where the largest difference after is 0.005
    // * 4 = 0.02. The largest before is 0.125 * 4 = 0.5, far beyond the axis end of 0.03, hence
    // the added remark.
    picture.differenceAfter[2] = NAN;
    picture.differenceAfter[4] = INFINITY;
    std::string svg = RenderLinkPicture(picture);
    EXPECT_NE(svg.find(">largest before: 5.00e-01 (off the axis)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">largest after: 2.00e-02</text>"), std::string::npos);
    EXPECT_NE(svg.find(">The Stocking-Lord criterion</text>"), std::string::npos);
    // With no finite value left, the note has to disappear rather than show NaN.
    picture.differenceBefore.assign(picture.differenceBefore.size(), NAN);
    svg = RenderLinkPicture(picture);
    EXPECT_EQ(svg.find("largest before"), std::string::npos);
    EXPECT_EQ(svg.find("NaN"), std::string::npos);
}

TEST(SvgPicture, TitleIsEscapedInEveryPlaceItIsWritten) {
    LinkPicture picture = SmallPicture();
    // The letter after \x01 must not be a hex digit: the escape would take it in and give another
    // character.
    picture.title = "a<b & \"c\" 'd'>\x01z";
    const std::string svg = RenderLinkPicture(picture);
    const std::string escaped = "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;\xEF\xBF\xBDz";
    EXPECT_EQ(Count(svg, escaped), 3u);   // the title, the description and the heading
    EXPECT_EQ(svg.find("a<b"), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
}

TEST(SvgPicture, EscapingKeepsWellFormedCharactersAndReplacesTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string R = "\xEF\xBF\xBD";
    // One replacement stands for each bad byte, not for each bad sequence: a three-byte surrogate
    // gives three and the cut-off pair gives two. The case with controls passes a length of 7
    // because its text contains a zero byte, where a plain literal would end.
    const std::vector<Case> cases = {
        {"specials", "<>&\"'", "&lt;&gt;&amp;&quot;&apos;"},
        {"blanks for tab and line ends", "a\tb\nc\rd", "a b c d"},
        {"controls XML forbids", std::string("a\0b\x08\x0b\x0c\x1f", 7), "a" + R + "b" + R + R + R + R},
        {"two, three and four bytes kept", "\xC3\xA9\xCE\xB8\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xCE\xB8\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"latin-1 byte", "caf\xE9!", "caf" + R + "!"},
        {"cut at the end", "x\xE2\x82", "x" + R + R},
        {"overlong", "\xC0\x80\xE0\x80\x80", R + R + R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"noncharacters FFFE and FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", R + R + R + R + R + R},
        {"above 10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeXmlText(c.text), c.escaped);
    }
}

TEST(SvgPicture, FixedDecimalsRoundTheExactBinaryValue) {
    // Each value's exact binary expansion decides: 2.675 is 2.67499999..., 0.125
    // an exact tie (to even), 999.995 is 999.99500000000000455; a value that
    // rounds to zero has no sign; beyond four decimals and far out the general
    // conversion writes it.
    struct Case {
        double value;
        std::int32_t decimals;
        const char* text;
    };
    // The nextafter rows move one double away from a tie, which flips the result: 0.125 gives 0.12
    // but the next double up gives 0.13, and 0.375 gives 0.38 but the next one down gives 0.37.
    const Case cases[] = {
        {0.0, 2, "0.00"},           {-0.0, 2, "0.00"},          {-0.004, 2, "0.00"},
        {-0.006, 2, "-0.01"},       {5e-324, 2, "0.00"},        {-5e-324, 2, "0.00"},
        {0.125, 2, "0.12"},         {0.375, 2, "0.38"},         {-0.125, 2, "-0.12"},
        {std::nextafter(0.125, 1.0), 2, "0.13"},                {std::nextafter(0.375, 0.0), 2, "0.37"},
        {2.675, 2, "2.67"},         {1.005, 2, "1.00"},         {0.015, 2, "0.01"},
        {999.995, 2, "1000.00"},    {-999.995, 2, "-1000.00"},  {12345.678, 2, "12345.68"},
        {0.5, 0, "0"},              {1.5, 0, "2"},              {2.5, 0, "2"},
        {-2.5, 0, "-2"},            {-0.4, 0, "0"},             {960.0, 0, "960"},
        {0.625, 1, "0.6"},          {0.05, 1, "0.1"},           {1.23456, 4, "1.2346"},
        {0.00005, 4, "0.0001"},     {-0.00004, 4, "0.0000"},    {0.1, 6, "0.100000"},
        {68719476736.0, 2, "68719476736.00"},                   {1e22, 2, "10000000000000000000000.00"},
        {NAN, 2, "NaN"},            {INFINITY, 2, "NaN"},       {-INFINITY, 0, "NaN"},
    };
    for (const Case& c : cases) {
        // Starting from a text that is not empty shows that the number is appended and what was
        // there stays.
        std::string text = "x=";
        AppendFixed(text, c.value, c.decimals);
        EXPECT_EQ(text, std::string("x=") + c.text) << c.value << " with " << c.decimals << " decimals";
    }
}

TEST(SvgPicture, SamePictureGivesSameBytes) {
    const LinkPicture picture = SmallPicture();
    // A second object with equal contents shows that the output depends on the values and not on
    // where they are stored.
    const LinkPicture copy = picture;
    const std::string first = RenderLinkPicture(picture);
    EXPECT_EQ(RenderLinkPicture(copy), first);
    // Searching backwards from position 0 can match only at the start, so this checks how the file
    // begins.
    EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(first.find("width=\"960\" height=\""), std::string::npos);
    EXPECT_NE(first.find("<title>"), std::string::npos);
    EXPECT_NE(first.find("<desc>"), std::string::npos);
    // The picture must stand on its own, without scripts or outside resources. References inside
    // the file, such as url(#clip-curves), remain allowed.
    for (const char* absent : {"<script", "href", "@import", "url(http"}) {
        EXPECT_EQ(first.find(absent), std::string::npos) << absent;
    }
}

TEST(SvgPicture, NoBarsShowsWhyAndBarsMarkNothing) {
    LinkPicture picture = SmallPicture();
    std::string svg = RenderLinkPicture(picture);
    EXPECT_EQ(Count(svg, "class=\"bar-a"), 3u);
    EXPECT_EQ(Count(svg, " marked\""), 0u);
    EXPECT_EQ(Count(svg, "class=\"threshold\""), 0u);
    picture.bars.clear();
    picture.barsEmptyText = "Fewer than three anchor pairs (2): none can be left out.";
    svg = RenderLinkPicture(picture);
    // The shorter prefix covers the bars of both kinds, bar-a and bar-k.
    EXPECT_EQ(Count(svg, "class=\"bar-"), 0u);
    EXPECT_NE(svg.find("class=\"empty-panel\" font-size=\"13\">Fewer than three anchor pairs (2): none can be left "
                       "out.</text>"),
              std::string::npos);
}

TEST(SvgPicture, HeadingGivesWhatToUseAndAFixedADrawsNoBars) {
    LinkPicture picture = SmallPicture();
    std::string svg = RenderLinkPicture(picture);
    EXPECT_NE(svg.find(">Model: dichotomous, two-parameter logistic;  criterion: Stocking-Lord</text>"),
              std::string::npos);
    EXPECT_NE(svg.find(">Refined minimum:  A = 1.2500 (SE 0.0125),  K = -0.5000 (SE 0.0250);  criterion = "
                       "1.2500e-03</text>"),
              std::string::npos);
    // Every heading and caption starts at the same left edge.
    const std::regex caption("<text x=\"([0-9.]+)\" y=\"[0-9.]+\" font-size=\"1[48]\" font-weight=\"bold\">");
    std::size_t captions = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), caption); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1], "24.00");
        ++captions;
    }
    EXPECT_EQ(captions, 4u);
    // A still holds 1.25 from the fixture, so the heading must follow the flag and write 1. The
    // bars for A give way to a line of text, while those for K stay.
    picture.fixedA = true;
    svg = RenderLinkPicture(picture);
    EXPECT_NE(svg.find("A = 1 (fixed)"), std::string::npos);
    EXPECT_NE(svg.find(">A is fixed at 1</text>"), std::string::npos);
    EXPECT_EQ(Count(svg, "class=\"bar-a"), 0u);
    EXPECT_EQ(Count(svg, "class=\"bar-k"), 3u);
}

TEST(SvgPicture, NiceAxesHoldTheirRangeWithRoundSteps) {
    struct Case {
        const char* name;
        double low, high;
        std::int32_t ticks;
        double wantLow, wantHigh, wantStep;
    };
    // The step is the span over the wanted ticks, rounded up to a round number, and the ends move
    // out to multiples of it. For "widened to steps" 0.0579 / 5 = 0.01158 becomes 0.02, giving
    // -0.02 to 0.06. A single 3 is widened by 0.3 each way, and 0.6 / 6 gives 0.1. Ranges that are
    // not finite, or whose span overflows, become 0 to 1.
    const std::vector<Case> cases = {
        {"exact", 0.0, 8.0, 6, 0.0, 8.0, 2.0},
        {"widened to steps", -0.0123, 0.0456, 5, -0.02, 0.06, 0.02},
        {"step five", 1.0, 21.0, 5, 0.0, 25.0, 5.0},
        {"tiny", 0.0, 3e-7, 3, 0.0, 3e-7, 1e-7},
        {"one value, widened by a tenth", 3.0, 3.0, 6, 2.7, 3.3, 0.1},
        {"zero alone", 0.0, 0.0, 4, -1.0, 1.0, 0.5},
        {"reversed", 8.0, 0.0, 6, 0.0, 8.0, 2.0},
        {"not finite", NAN, 1.0, 5, 0.0, 1.0, 0.2},
        {"span overflows", -1e308, 1e308, 5, 0.0, 1.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxisRange axis = NiceAxis(c.low, c.high, c.ticks);
        // The tolerance scales with the step, because a fixed one could be larger than the whole
        // "tiny" axis, which ends at 3e-7.
        EXPECT_NEAR(axis.low, c.wantLow, 1e-9 * std::fabs(c.wantStep));
        EXPECT_NEAR(axis.high, c.wantHigh, 1e-9 * std::fabs(c.wantStep));
        EXPECT_NEAR(axis.step, c.wantStep, 1e-9 * std::fabs(c.wantStep));
    }
}

TEST(SvgPicture, AnExtraPanelGoesBelowTheBarsAndGrowsTheCanvas) {
    LinkPicture picture = SmallPicture();
    const LinkPictureLayout without = LayOutLinkPicture(picture);
    const std::string plain = RenderLinkPicture(picture);
    // A fragment without its height is not drawn.
    picture.extraPanel = "<g class=\"extra\"/>\n";
    picture.extraPanelDescription = "4: an extra panel.";
    EXPECT_EQ(RenderLinkPicture(picture), plain);

    // With both the fragment and a height above zero set, the panel is drawn.
    picture.extraPanelHeight = 300.0;
    const LinkPictureLayout with = LayOutLinkPicture(picture);
    // The panel starts where the canvas ended before, so the boxes above it need not move.
    EXPECT_EQ(with.extraPanelBox.top, without.height);
    EXPECT_EQ(with.extraPanelBox.height, 300.0);
    // The right edge lies as far from the canvas edge as the left one, so the margins are equal.
    EXPECT_EQ(with.extraPanelBox.left + with.extraPanelBox.width, with.width - with.extraPanelBox.left);
    EXPECT_GT(with.height, without.height + 300.0);
    EXPECT_EQ(with.curveBox.top, without.curveBox.top);
    const std::string svg = RenderLinkPicture(picture);
    EXPECT_EQ(Count(svg, "<g class=\"extra\"/>"), 1u);
    // The canvas height is written without decimals, so the number is cut to an integer before it
    // is compared.
    EXPECT_NE(svg.find("height=\"" + std::to_string(static_cast<int>(with.height)) + "\""), std::string::npos);
    EXPECT_NE(svg.find("4: an extra panel.</desc>"), std::string::npos);
}

}  // namespace
