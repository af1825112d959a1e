// The drift test as the writers show it: the text report's section and
// summary words, the JSON report's drift object and the picture's panel, each
// from a record filled by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "writers/drift_panel.h"
#include "writers/drift_section.h"
#include "writers/link_picture.h"
#include "writers/link_report.h"

namespace {

// Builds an anchor that counts as tested. The slopes (1.25 against 1.0), statistics and degrees of
// freedom are the same in each call; the name, model, locations, location p and flag vary. The
// carried list must be at least as long as the to list, because the loop below indexes it by the
// size of to.
DriftAnchor Anchor(const std::string& id, ItemModel model, std::vector<double> to, std::vector<double> carried,
                   double p, bool flagged) {
    DriftAnchor anchor;
    anchor.from = id;
    anchor.to = id;
    anchor.model = model;
    anchor.toParameters.a = 1.25;
    anchor.toParameters.b = to;
    anchor.carried.a = 1.0;
    anchor.carried.b = carried;
    anchor.differences.a = 0.25;
    for (std::size_t k = 0; k < to.size(); ++k) anchor.differences.b.push_back(to[k] - carried[k]);
    anchor.tested = true;
    // In these pairs the location comes first and log a second. 0.2231435513142097 is ln(1.25 /
    // 1.0), from the two slopes above; the 0.5 is a set number, not worked out from the location
    // lists.
    anchor.difference = {0.5, 0.2231435513142097};
    anchor.statistic = {4.5, 1.25};
    anchor.df = {2.0, 2.0};
    anchor.p = {p, 0.5};
    // The factor is fixed at 4 and does not follow the round's count of tests, so the expected
    // values come from this stored number: 4 x 0.001 gives 0.004 for I2, and 4 x 0.25 gives 1.0
    // for I1.
    anchor.pAdjusted = {4.0 * p, 1.0};
    anchor.flagged = flagged;
    return anchor;
}

// A purification of two rounds: I2 flagged and dropped after round 1, none in round 2.
LinkAnalysis Purified() {
    LinkAnalysis analysis;
    analysis.programName = "cclink";
    analysis.programVersion = "9.9";
    Method(analysis, LinkMethod::StockingLord).defined = true;
    analysis.summary.defined = true;
    DriftResult& drift = analysis.drift;
    drift.request.purify = true;
    drift.request.minAnchors = 3;
    DriftRound first;
    first.round = 1;
    first.A = 1.5;
    first.K = -0.25;
    first.tests = 8;
    first.anchors = {Anchor("I1", ItemModel::TwoPL, {0.5}, {0.25}, 0.25, false),
                     Anchor("I2", ItemModel::GRM, {-1.0, 0.5}, {-2.0, -0.5}, 0.001, true)};
    // The round's list of flagged names stands beside the flag on the anchor itself, and the two
    // have to be kept in step by hand: I2 is flagged in both.
    first.flagged = {"I2"};
    // The copy keeps I1 with the same numbers in both rounds. Whatever differs must then be
    // overwritten: without the clear below, round 2 would still list I2 as flagged.
    DriftRound second = first;
    second.round = 2;
    second.dropped = {"I2"};
    second.A = 1.25;
    second.K = 0.125;
    // Cuts I2 and leaves I1 at index 0, so the nominal anchor added next lands at index 1, where
    // the JSON test looks for it.
    second.anchors.resize(1);
    second.flagged.clear();
    second.tests = 2;
    second.anchors.push_back(DriftAnchor{});
    second.anchors.back().from = "N1";
    second.anchors.back().to = "N1";
    second.anchors.back().model = ItemModel::NRM;
    // The reason stands in for the results: the text prints it after the name, and the JSON gives
    // null for the p values beside it.
    second.anchors.back().whyNot = "not tested: a nominal item has no location";
    drift.rounds = {first, second};
    return analysis;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(DriftWriters, TextSectionGivesEveryRoundAndTheSummaryTheLinkBeforeAndAfter) {
    const LinkAnalysis analysis = Purified();
    std::string text;
    // The 7 is the section number. It comes back at the head of the section here, and as "section
    // 7" in the summary words below.
    WriteDriftSection(text, analysis, 7);
    SCOPED_TRACE(text);
    // Each part is looked for anywhere in the text, so their order is not checked. The differences
    // for I2 trace to the fixture: -1.0 less -2.0 and 0.5 less -0.5 both print as +1.0000.
    const char* parts[] = {
        "\n7. Anchor drift: each anchor against the others, after the link\n",
        "Holm's step-down rule over every p-value of a round holds the\nfamily-wise false-alarm rate at 0.05",
        "fewer than min_anchors = 3 anchors would remain",
        "Round 1: 2 anchors; A = 1.500000, K = -0.250000; 8 tests in Holm's family.\n",
        "I2        GRM    a              1.2500      1.0000     +0.2500\n"
        "                 b1            -1.0000     -2.0000     +1.0000\n"
        "                 b2             0.5000     -0.5000     +1.0000\n",
        "          location (df 2)                           log a (df 2)\n",
        "I2         +0.5000   +4.50  1.000e-03    4.000e-03   +0.2231   +1.25  5.000e-01    1.000e+00  *\n",
        "1 flagged (*): I2.\n",
        "Round 2: 2 anchors, I2 dropped after round 1; A = 1.250000, K = 0.125000; 2 tests in Holm's family.\n",
        "N1       not tested: a nominal item has no location\n",
        "No anchor is flagged: every adjusted p is above 0.05.\n",
    };
    for (const char* part : parts) EXPECT_TRUE(Holds(text, part)) << "missing: [" << part << "]";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), REPORT_LINE_WIDTH) << line;
    // The whole sentence is compared. The link "with every anchor" is round 1's (1.5, -0.25), the
    // one the outputs carry is round 2's (1.25, 0.125), and the 2 tests are those of round 2, not
    // the 8 of round 1.
    EXPECT_EQ(DriftSummaryWords(analysis.drift, 7),
              "Purification dropped I2 after round 1: with every anchor the link was A = 1.500000, K = -0.250000; "
              "without them, in round 2, A = 1.250000, K = 0.125000, which the outputs carry. Drift: no anchor is "
              "flagged (the studentized test, Holm's rule at 0.05, 2 tests; section 7).");
    DriftResult none;
    none.request.test = DriftTest::None;
    EXPECT_EQ(DriftSummaryWords(none, 7), "No drift test was asked for.");
}

TEST(DriftWriters, JsonCarriesTheLastRoundAndEveryRound) {
    const nlohmann::json report = nlohmann::json::parse(LinkReportJson(Purified()));
    const auto& drift = report["drift"];
    EXPECT_EQ(drift["test"], "studentized");
    EXPECT_EQ(drift["minAnchors"], 3);
    EXPECT_EQ(drift["stoppedAtMinimum"], false);
    ASSERT_EQ(drift["rounds"].size(), 2u);
    // json({"I2"}) is an array holding one string, so a bare "I2" would not compare equal.
    EXPECT_EQ(drift["rounds"][1]["dropped"], nlohmann::json({"I2"}));
    EXPECT_EQ(drift["rounds"][0]["flagged"], nlohmann::json({"I2"}));
    EXPECT_EQ(drift["anchors"], drift["rounds"][1]["anchors"]);
    const auto& flagged = drift["rounds"][0]["anchors"][1];
    EXPECT_EQ(flagged["flagged"], true);
    EXPECT_EQ(flagged["model"], "GRM");
    EXPECT_EQ(flagged["carried"], nlohmann::json::parse(R"({"a": 1.0, "b": [-2.0, -0.5]})"));
    EXPECT_EQ(flagged["p"], nlohmann::json::parse(R"({"location": 0.001, "logA": 0.5})"));
    // Exact equality holds because multiplying by 4 changes just the exponent of a double: 4.0 *
    // 0.001 is the same double as 0.004.
    EXPECT_EQ(flagged["pAdjusted"]["location"].get<double>(), 0.004);
    EXPECT_EQ(flagged["statistic"]["location"].get<double>(), 4.5);
    // A value not tested is null, and the anchor says why.
    const auto& nominal = drift["anchors"][1];
    EXPECT_TRUE(nominal["p"]["location"].is_null());
    EXPECT_EQ(nominal["whyNot"], "not tested: a nominal item has no location");
    DriftResult none;
    none.request.test = DriftTest::None;
    LinkAnalysis untested = Purified();
    untested.drift = none;
    // The comparison covers the whole object, so a leftover "rounds" or "anchors" key would fail
    // it.
    EXPECT_EQ(nlohmann::json::parse(LinkReportJson(untested))["drift"], nlohmann::json::parse(R"({"test": "none"})"));
}

TEST(DriftWriters, PanelDrawsEachLocationAndNamesTheFlaggedAndDropped) {
    LinkAnalysis analysis = Purified();
    // Round 2 is the outputs' link; in round 1, I2 was flagged and then dropped.
    std::vector<DriftPoint> points = DriftPoints(analysis.drift);
    ASSERT_EQ(points.size(), 3u);   // I2's two boundaries from round 1, I1's b; the nominal anchor has none
    // The dropped anchor's points come first, ahead of those of the last round. Its name stands on
    // the second of its two points alone, so that it is written once.
    EXPECT_EQ(points[0].carried, -2.0);
    EXPECT_EQ(points[0].to, -1.0);
    EXPECT_TRUE(points[0].dropped);
    EXPECT_EQ(points[0].label, "");
    EXPECT_EQ(points[1].label, "I2 (dropped)");
    EXPECT_FALSE(points[2].dropped);
    EXPECT_FALSE(points[2].flagged);
    EXPECT_EQ(points[2].label, "");
    // Without purification the flagged anchor is named on its last location.
    analysis.drift.rounds.resize(1);
    points = DriftPoints(analysis.drift);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[2].flagged);
    EXPECT_EQ(points[2].label, "I2");
    const std::string svg = DriftSvgPanel(analysis.drift, {24.0, 100.0, 912.0, DRIFT_PANEL_HEIGHT}, 4);
    EXPECT_NE(svg.find("4. Anchor drift: TO locations against the FROM locations carried onto the TO scale"),
              std::string::npos);
    // Comparing the test for "not found" with false demands that the flagged class is there.
    EXPECT_EQ(svg.find("class=\"drift-flagged\"") == std::string::npos, false);
    EXPECT_NE(svg.find(">I2</text>"), std::string::npos);
    EXPECT_NE(svg.find("class=\"identity\""), std::string::npos);
    // No round: the panel says why.
    DriftResult untested;
    // The reason is stored without a full stop; the panel puts its own words in front and the stop
    // behind.
    untested.whyNot = "A and K are not identified";
    EXPECT_NE(DriftSvgPanel(untested, {24.0, 100.0, 912.0, DRIFT_PANEL_HEIGHT}, 4)
                  .find("No anchor was tested: A and K are not identified."),
              std::string::npos);
}
