// The text and JSON writers on a hand-filled analysis record: the summary
// first, what each section states, NaN in the text and null in the JSON for
// values that are not finite numbers, lines within the width, named
// parameters, single-precision values at their shortest and doubles that read
// back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "writers/link_report.h"

namespace {

// A two-parameter link on three points with four anchor pairs (FROM 3 with TO
// 5, 4 with 7, ...), every part of the record filled by hand.
LinkAnalysis Record() {
    LinkAnalysis analysis;
    analysis.programName = "cclink";
    analysis.programVersion = "9.9";
    LinkSetting& setting = analysis.setting;
    setting.title = "FORM B ONTO FORM A";
    setting.model = ItemModel::TwoPL;
    setting.grid = {-4.0, 0.0, 4.0};
    setting.weights = {1.0, 1.0, 1.0};
    // FROM is set to normal ogive and the TO metric is left at its default, which the text test
    // expects to read as logistic.
    setting.fromMetric = SlopeMetric::NormalOgive;
    setting.singlePrecision = true;
    setting.logisticSlopes = true;
    setting.words.metricRule = "the slopes of a normal-ogive test are multiplied by 1.702 as its file is read";
    setting.words.carrier = "(the run's criterion, refined)";
    setting.words.points = "in steps of 4.0000; every point has weight 1";
    // 1.1452f, 0.35f and 0.0009765625f are the A, K and criterion of the run's result line. The
    // last is 2 to the power -10, exact in single precision, so it prints as 9.765625e-04 with no
    // rounding.
    analysis.run = {1.0f, 0.0f, 0.25f, 1.1452f, 0.35f, 0.0009765625f, 7, RunEnding::IterationLimit, {}};
    // The run is reached through an arrow, so it has to be assigned before its constants can be
    // set.
    analysis.run->constants.normalOgiveFactor = 1.702f;
    analysis.run->constants.iterationLimit = 200;

    for (std::int32_t p = 0; p < 4; ++p) {
        AnchorPair pair;
        pair.from = {3 + p, ItemModel::TwoPL, 2, {1.25, {-0.5}, NOT_A_NUMBER, {}, {}}, ""};
        // 0.0203f widened to a double is not exactly 0.0203. The JSON test wants the short form
        // back, since the setting says the values are single precision.
        pair.to = {5 + 2 * p, ItemModel::TwoPL, 2, {1.5, {0.0203f}, NOT_A_NUMBER, {}, {}}, ""};
        // The last pair, p = 3, gives the row the text test looks for: items 6 and 11, A 1.147600
        // without the pair, a change of +0.003000 and a statistic of 1.50.
        pair.leaveOutA = 1.1446 + 0.001 * p;
        pair.leaveOutK = 0.3512;
        pair.changeA = 0.001 * p;
        pair.changeK = 0.0;
        pair.statisticA = 0.5 * p;
        pair.statisticK = 0.25;
        pair.share = 0.25;
        analysis.pairs.push_back(pair);
    }
    // Spoils one pair after the loop: the text must show NaN and a "!" line with the flag's words,
    // and the JSON null.
    analysis.pairs[0].to.parameters.b = {NOT_A_NUMBER};
    analysis.pairs[0].flags = {"TO parameter not a finite number"};

    // A reference into the record, so what is set here is also what the methods table shows.
    MethodResult& refined = Method(analysis, LinkMethod::StockingLord);
    refined.defined = true;
    // 0.1 + 0.2 is a double slightly above 0.3. The text rounds it to 3.000000e-01, while the JSON
    // has to keep it exactly.
    refined.estimate = {1.1446, 0.3512, 0.1 + 0.2};
    Method(analysis, LinkMethod::MeanMean) = {true, "", {1.5, -0.125, NOT_A_NUMBER}, 0, false, {}};
    // One NaN and one infinity, because both must come out as NaN in the text and as null in the
    // JSON.
    Method(analysis, LinkMethod::MeanSigma) = {true, "", {NOT_A_NUMBER, INFINITY, NOT_A_NUMBER}, 0, false, {}};
    // Given a reason and no result, so the writers must state why and print no numbers.
    Method(analysis, LinkMethod::Haebara).whyNot = "the probabilities are not finite";
    analysis.jackknife = {true, "", 4, 0.0625, NOT_A_NUMBER};
    analysis.stability.done = true;
    // The second start reached no minimum, so its reason takes the place of an A and K in the
    // text, and "reached" is null in the JSON.
    analysis.stability.starts = {{"the identity", {1.0, 0.0}, {1.1446, 0.3512, 0.3}, true, ""},
                                 {"around the solution", {0.8, 1.3}, {}, false, "no minimum in that direction"}};
    // Copies the refined result, so this must come after its estimate is filled in. The second
    // minimum, with criterion 0.5, is marked as beyond the run's cut-off.
    analysis.stability.minima = {refined, {true, "", {0.5, 2.0, 0.5}, 0, true, {}}};
    analysis.stability.runIsLowest = true;

    LinkSummary& summary = analysis.summary;
    summary.defined = true;
    summary.estimate = refined.estimate;
    summary.seDefined = true;
    summary.seA = 0.0625;
    summary.seK = NOT_A_NUMBER;
    // The differences are run minus refined: 1.1452 - 1.1446 is about +0.0006 and 0.35 - 0.3512
    // about -0.0012. Their distance is the root of 0.0006² + 0.0012², about 0.00134, printed as
    // 1.34e-03.
    analysis.run->minusRefinedA = 1.1452f - 1.1446;
    analysis.run->minusRefinedK = 0.35f - 0.3512;
    analysis.run->distance = std::hypot(analysis.run->minusRefinedA, analysis.run->minusRefinedK);
    // Each warning is a key for the JSON and a sentence for the text. The first is long enough to
    // need wrapping.
    summary.warnings = {{"flaggedParameters", "1 of 4 anchor pairs have a parameter that cannot be right (section "
                                              "2): check the record format typed for the item files."},
                        {"driftFlagged", "Anchor 6 (TO 11) differs from the other anchors."}};
    return analysis;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(LinkReportText, OpensWithTheSummaryAndStatesEachSection) {
    const std::string text = LinkReportText(Record());
    SCOPED_TRACE(text);
    // The text has to start with this, so nothing may come between the title and the summary.
    EXPECT_EQ(text.rfind("cclink 9.9: linking report\nTitle: FORM B ONTO FORM A\n\nSummary: what to use\n", 0), 0u);
    const char* parts[] = {
        "Use the refined Stocking-Lord minimum: A = 1.144600 (SE 0.062500), K = 0.351200 (SE NaN).\n",
        // 1.1452f is 1.14520001...; 0.35f is 0.34999999...
        "The run's result (KOV.LIS) lies 1.34e-03 from it: A +6.00e-04, K -1.20e-03.\n",
        "they measure how much A and K\ndepend on which anchors were chosen",
        // 98 columns, and " typed" would make 104.
        "Warnings:\n  - 1 of 4 anchor pairs have a parameter that cannot be right (section 2): check the record format\n"
        "    typed for the item files.\n  - Anchor 6 (TO 11)",
        "[2PL]",
        "Ability points:  3, from -4.0000 to 4.0000 in steps of 4.0000; every point has weight 1",
        "FROM test normal ogive, TO test logistic; the slopes of a normal-ogive test are\n"
        "                 multiplied by 1.702 as its file is read",
        "Anchor pairs:    4 (FROM item-TO item): 3-5, 4-7, 5-9, 6-11\n",
        "Pair  Test   Item         a         b\n",
        "      TO        5    1.5000       NaN\n      ! TO parameter not a finite number\n",
        "1 pair(s) flagged (!): check the record format",
        "  result:  A = 1.145200   K = 0.350000   criterion = 9.765625e-04\n",
        "iterations: 7; ended: the limit of 200 iterations was reached",
        "  refined: A = 1.144600   K = 0.351200",
        "mean/mean         1.500000  -0.125000\n",
        // A not a number, K infinite: both NaN.
        "mean/sigma             NaN        NaN\n",
        "Haebara        not defined: the probabilities are not finite\n",
        "Stocking-Lord     1.144600   0.351200   3.000000e-01  (the run's criterion, refined)\n",
        "Method SL, n = 4 pairs: SE(A) = 0.062500, SE(K) = NaN",
        "These measure each pair's influence on the link, not drift",
        "   4      6    11    1.147600    0.351200   +0.003000   +0.000000    1.50    0.25   0.2500\n",
        "  the identity:        A =   1.000000  K =   0.000000  -> A = 1.144600, K = 0.351200\n",
        "  around the solution: A =   0.800000  K =   1.300000  -> no minimum in that direction\n",
        "  A = 0.500000   K = 2.000000   criterion = 5.000000e-01  (beyond the run's cut-off)\n",
        "The refined minimum is the lowest minimum found.",
    };
    // Every part is looked for on its own, so one run lists all the missing ones and their order
    // is not checked.
    for (const char* part : parts) EXPECT_TRUE(Holds(text, part)) << "missing: [" << part << "]";
    // The search is case-sensitive: it finds the "nan" that C++ formatting writes by itself and
    // passes over "NaN".
    EXPECT_FALSE(Holds(text, "nan")) << "a value not finite must be written NaN";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), REPORT_LINE_WIDTH) << line;
}

TEST(LinkReportText, OneParameterModelSaysAIsFixed) {
    LinkAnalysis analysis = Record();
    analysis.setting.model = ItemModel::OnePL;
    analysis.setting.fixedSlopes = true;
    // Without a standard error for A, the text must say "fixed" instead of printing "SE NaN", as
    // it does for K.
    analysis.summary.seA = NOT_A_NUMBER;
    const std::string text = LinkReportText(analysis);
    EXPECT_TRUE(Holds(text, "Use the refined Stocking-Lord minimum: A = 1.144600 (fixed), K = 0.351200")) << text;
    EXPECT_TRUE(Holds(text, "Method SL, n = 4 pairs: A is fixed at 1, SE(K) = NaN")) << text;
    EXPECT_FALSE(Holds(text, "SE(A)")) << text;
}

TEST(LinkReportText, SaysWhyPartsAreMissing) {
    LinkAnalysis analysis = Record();
    MethodResult& refined = Method(analysis, LinkMethod::StockingLord);
    // Assigning through the reference empties the entry inside the record. The reason must be set
    // after this, or it would be wiped as well.
    refined = MethodResult{};
    refined.whyNot = "the criterion is not finite at the start";
    analysis.summary = LinkSummary{};
    // The summary holds its own copy of the reason: the opening words and the section on the run's
    // criterion each state it.
    analysis.summary.whyNot = refined.whyNot;
    analysis.jackknife = JackknifeResult{};
    analysis.jackknife.whyNot = "it needs at least three anchor pairs, and there are 2";
    // A default result has not been marked as done, and that is what brings up "No minima were
    // computed."
    analysis.stability = StabilityResult{};
    const std::string text = LinkReportText(analysis);
    EXPECT_TRUE(Holds(text, "No A and K can be recommended: the criterion is not finite at the start.\n")) << text;
    EXPECT_TRUE(Holds(text, "  not available: the criterion is not finite at the start\n")) << text;
    EXPECT_TRUE(Holds(text, "No linking error can be given: it needs at least three anchor pairs, and there are 2.\n"))
        << text;
    EXPECT_TRUE(Holds(text, "No minima were computed.\n")) << text;
}

TEST(LinkReportJson, HoldsTheSummaryEveryMethodAndNamedParameters) {
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(LinkReportJson(Record()));
    // ordered_json keeps the keys in the order they were written, so begin() is the first key in
    // the text. Plain json would sort them by name.
    EXPECT_EQ(report.begin().key(), "program");
    EXPECT_EQ(report["title"], "FORM B ONTO FORM A");
    const auto& summary = report["summary"];
    EXPECT_EQ(summary["method"], "SL");
    EXPECT_EQ(summary["A"].get<double>(), 1.1446);
    EXPECT_EQ(summary["seA"].get<double>(), 0.0625);
    EXPECT_TRUE(summary["seK"].is_null());
    ASSERT_EQ(summary["warnings"].size(), 2u);
    EXPECT_EQ(summary["warnings"][1]["key"], "driftFlagged");

    EXPECT_EQ(report["setting"]["fromMetric"], "normal ogive");
    EXPECT_EQ(report["setting"]["grid"], nlohmann::json({-4.0, 0.0, 4.0}));
    EXPECT_EQ(report["setting"]["constants"]["iterationLimit"], 200);

    // Anchor 1 has its parameters intact, unlike anchor 0. A single location is written as a plain
    // number, not as a list.
    const auto& anchor = report["anchors"][1];
    EXPECT_EQ(anchor["fromParameters"], nlohmann::json::parse(R"({"a": 1.25, "b": -0.5})"));
    EXPECT_EQ(report["anchors"][0]["toParameters"], nlohmann::json::parse(R"({"a": 1.5, "b": null})"));
    EXPECT_EQ(report["anchors"][0]["flags"], nlohmann::json({"TO parameter not a finite number"}));
    // Influence is reported as numbers alone: no anchor is marked, and no thresholds are given
    // further down.
    EXPECT_FALSE(report["anchors"][3].contains("marked"));
    EXPECT_EQ(report["anchors"][3]["changeA"].get<double>(), 0.003);
    EXPECT_EQ(report["anchors"][3]["statisticA"].get<double>(), 1.5);
    EXPECT_FALSE(report["jackknife"].contains("thresholds"));

    // Values read in single precision at their shortest; computed ones exact.
    const std::string text = LinkReportJson(Record());
    // How a number was written shows in the text alone, since parsing loses it. The newline or
    // comma after the digits makes sure that no more of them follow.
    EXPECT_TRUE(Holds(text, "\"b\": 0.0203\n")) << text;
    EXPECT_TRUE(Holds(text, "\"normalOgiveFactor\": 1.702,")) << text;
    EXPECT_TRUE(Holds(text, "\"A\": 1.1452,")) << text;
    // The JSON gives the ending as a short key, where the text has a sentence naming the limit of
    // 200.
    EXPECT_EQ(report["result"]["ended"], "iterationLimit");
    // 0.1 + 0.2 is not 0.3: the double is written so that it reads back exactly.
    EXPECT_EQ(report["refined"]["criterion"].get<double>(), 0.1 + 0.2);

    const auto& methods = report["methods"];
    // Four entries, because a method that is not defined keeps its place and holds just its
    // reason.
    EXPECT_EQ(methods.size(), 4u);
    EXPECT_EQ(methods["HB"], nlohmann::json::parse(R"({"whyNot": "the probabilities are not finite"})"));
    EXPECT_EQ(methods["MM"]["A"].get<double>(), 1.5);
    // JSON has no way to write NaN or infinity as a number, so both become null.
    EXPECT_TRUE(methods["MS"]["A"].is_null());
    EXPECT_TRUE(methods["MS"]["K"].is_null());
    EXPECT_EQ(methods["SL"]["criterion"].get<double>(), 0.1 + 0.2);
    EXPECT_EQ(report["stability"]["minima"].size(), 2u);
    EXPECT_EQ(report["stability"]["minima"][1]["beyondRunCutOff"], true);
    EXPECT_TRUE(report["stability"]["starts"][1]["reached"].is_null());
    EXPECT_EQ(report["stability"]["runIsLowest"], true);
}

TEST(LinkReportJson, FailedRefinementIsNullAndTitleNeedNotBeUtf8) {
    LinkAnalysis analysis = Record();
    // Replaces the whole entry, so no old estimate is left behind: "refined" must be null, and the
    // reason is found under the method.
    Method(analysis, LinkMethod::StockingLord) = MethodResult{false, "the line search found no lower value", {}, 3, false, {}};
    // Byte E9 opens a three-byte sequence in UTF-8, but the letter O follows it, so the title is
    // not valid UTF-8. By default nlohmann's dump throws on such a string, so the writer has to
    // deal with it before or while dumping.
    analysis.setting.title[0] = '\xE9';
    const std::string text = LinkReportJson(analysis);
    // Asserted first, because parse would throw on text that is not valid JSON.
    ASSERT_TRUE(nlohmann::json::accept(text));
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_TRUE(report["refined"].is_null());
    EXPECT_EQ(report["methods"]["SL"]["whyNot"], "the line search found no lower value");
}
