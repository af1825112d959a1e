// The text and JSON writers on a hand-filled analysis of a small run: what each
// section states, NaN in the text and null in the JSON for values that are not
// finite numbers, and doubles that read back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "linkreport/link_report.h"

namespace {

// A two-parameter run on three points, two anchor pairs (FROM 3 with TO 5,
// FROM 4 with TO 7), with every part of the analysis filled by hand.
struct WriterFixture {
    std::unique_ptr<RunState> state = std::make_unique<RunState>();
    LinkAnalysis analysis;

    WriterFixture() {
        RunSpecification& spec = state->spec;
        const std::string title = "FORM B ONTO FORM A";
        std::copy(title.begin(), title.end(), spec.title.begin());
        std::fill(spec.title.begin() + static_cast<std::ptrdiff_t>(title.size()), spec.title.end(), ' ');
        spec.responseModel = 'D';
        spec.iccParameterCount = 2;
        spec.fromMetric = 'N';
        spec.toMetric = 'L';
        spec.pointCount = 3;
        state->grid.point[0] = -4.0f;
        state->grid.point[1] = 0.0f;
        state->grid.point[2] = 4.0f;
        RunOutcome& outcome = state->outcome;
        outcome.complete = true;
        outcome.startA = 1.0f;
        outcome.startK = 0.0f;
        outcome.startCriterion = 0.25f;
        outcome.A = 1.1452f;
        outcome.K = 0.35f;
        outcome.criterion = 0.0009765625f;
        outcome.iterations = 7;
        outcome.ended = MinimisationEnd::IterationLimit;

        AnchorPair first;
        first.fromItem = 3;
        first.toItem = 5;
        first.fromParameters = {1.25, -0.5, 0.0};
        first.toParameters = {1.5, NOT_A_NUMBER, 0.0};
        first.flags = {"TO parameter not a finite number"};
        first.leaveOutA = 1.2;
        first.leaveOutK = 0.25;
        first.share = 0.75;
        first.marked = true;
        AnchorPair second = first;
        second.fromItem = 4;
        second.toItem = 7;
        second.toParameters = {1.5, 0.5, 0.0};
        second.flags.clear();
        second.share = 0.25;
        second.marked = false;
        analysis.pairs = {first, second};

        analysis.refined.defined = true;
        analysis.refined.estimate = {1.1446, 0.3512, 0.1 + 0.2};
        analysis.stockingLord = analysis.refined;
        analysis.meanMean.defined = true;
        analysis.meanMean.estimate = {1.5, -0.125, NOT_A_NUMBER};
        analysis.meanSigma.defined = true;
        analysis.meanSigma.estimate = {NOT_A_NUMBER, INFINITY, NOT_A_NUMBER};
        analysis.haebara.whyNot = "the probabilities are not finite";
        analysis.jackknife.defined = true;
        analysis.jackknife.n = 2;
        analysis.jackknife.seA = 0.0625;
        analysis.jackknife.seK = NOT_A_NUMBER;
        analysis.jackknife.thresholdA = 0.1875;
        analysis.jackknife.thresholdK = NOT_A_NUMBER;
        analysis.stability.minima = {{1.1446, 0.3512, 0.001}, {0.5, 2.0, 0.5}};
        analysis.stability.runIsLowest = true;
    }
};

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(LinkReportText, StatesEachSectionAndWritesNaN) {
    WriterFixture fixture;
    std::string text;
    WriteLinkReportText(*fixture.state, fixture.analysis, text);
    SCOPED_TRACE(text);
    const char* parts[] = {
        "Title: FORM B ONTO FORM A\n",
        "[2PL]",
        "Ability points:  3, from -4.0000 to 4.0000 in steps of 4.0000; every point has weight 1",
        "FROM test normal ogive, TO test logistic; the slopes of a normal-ogive test are multiplied by 1.702",
        "Anchor pairs:    2 (FROM item-TO item): 3-5, 4-7\n",
        // The TO difficulty of pair 1 is not a number, and the pair is flagged.
        "      TO        5    1.5000       NaN    0.0000\n      ! TO parameter not a finite number\n",
        "1 pair(s) flagged (!).",
        "  result:  A = 1.145200   K = 0.350000   criterion = 9.765625e-04\n",
        "iterations: 7; ended: the limit of 200 iterations was reached",
        "  refined: A = 1.144600   K = 0.351200",
        "minus the refined minimum: A +6.00e-04, K -1.20e-03; distance 1.34e-03\n",
        "mean/mean         1.500000  -0.125000\n",
        // A not a number, K infinite: both NaN.
        "mean/sigma             NaN        NaN\n",
        "Haebara        not defined: the probabilities are not finite\n",
        "SE(A) = 0.062500, SE(K) = NaN",
        // Pair 1 left out moves A by 1.2 - 1.1446; it is marked.
        "   1      3     5    1.200000    0.250000   +0.055400   -0.101200    0.7500  *\n",
        "   2      4     7",
        "  A = 0.500000   K = 2.000000   criterion = 5.000000e-01\n",
        "The run's result is at the lowest minimum found.",
    };
    for (const char* part : parts) EXPECT_TRUE(Holds(text, part)) << "missing: [" << part << "]";
    EXPECT_FALSE(Holds(text, "nan")) << "a value not finite must be written NaN";
}

// A run that stopped a hair's breadth from the refined minimum still shows how far.
TEST(LinkReportText, TinyDistanceFromTheRefinedMinimumIsShown) {
    WriterFixture fixture;
    fixture.analysis.refined.estimate.A = static_cast<double>(fixture.state->outcome.A) - 2.5e-8;
    fixture.analysis.refined.estimate.K = static_cast<double>(fixture.state->outcome.K);
    std::string text;
    WriteLinkReportText(*fixture.state, fixture.analysis, text);
    EXPECT_TRUE(Holds(text, "minus the refined minimum: A +2.50e-08, K +0.00e+00; distance 2.50e-08\n")) << text;
}

TEST(LinkReportText, SaysWhyPartsAreMissing) {
    WriterFixture fixture;
    fixture.analysis.refined = MethodResult{};
    fixture.analysis.refined.whyNot = "the criterion is not finite at the start";
    fixture.analysis.jackknife = JackknifeResult{};
    fixture.analysis.jackknife.whyNot = "fewer than three anchor pairs";
    fixture.analysis.stability = StabilityResult{};
    std::string text;
    WriteLinkReportText(*fixture.state, fixture.analysis, text);
    EXPECT_TRUE(Holds(text, "  not available: the criterion is not finite at the start\n")) << text;
    EXPECT_TRUE(Holds(text, "No linking error can be given: fewer than three anchor pairs\n")) << text;
    EXPECT_TRUE(Holds(text, "No minima were computed.\n")) << text;
}

TEST(LinkReportJson, WritesNullForValuesNotFiniteAndOnlyDefinedMethods) {
    WriterFixture fixture;
    std::string text;
    WriteLinkReportJson(*fixture.state, fixture.analysis, text);
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_EQ(report["title"], "FORM B ONTO FORM A");
    EXPECT_EQ(report["setting"]["fromMetric"], "normal ogive");
    EXPECT_EQ(report["setting"]["grid"], nlohmann::json({-4.0, 0.0, 4.0}));
    EXPECT_EQ(report["anchors"][0]["toParameters"], nlohmann::json::parse("[1.5, null, 0.0]"));
    EXPECT_EQ(report["anchors"][0]["flags"], nlohmann::json({"TO parameter not a finite number"}));
    EXPECT_EQ(report["anchors"][0]["marked"], true);
    // Each float of the run reads back as itself.
    EXPECT_EQ(report["result"]["A"].get<double>(), static_cast<double>(1.1452f));
    EXPECT_EQ(report["result"]["ended"], "iterationLimit");
    // 0.1 + 0.2 is not 0.3: the double is written so that it reads back exactly.
    EXPECT_EQ(report["refined"]["criterion"].get<double>(), 0.1 + 0.2);

    const auto& methods = report["methods"];
    EXPECT_EQ(methods.size(), 3u);
    EXPECT_FALSE(methods.contains("HB"));
    EXPECT_EQ(methods["MM"], nlohmann::json::parse(R"({"A": 1.5, "K": -0.125})"));
    EXPECT_EQ(methods["MS"], nlohmann::json::parse(R"({"A": null, "K": null})"));
    EXPECT_EQ(methods["SL"]["criterion"].get<double>(), 0.1 + 0.2);
    EXPECT_EQ(report["jackknife"], nlohmann::json::parse(R"({"method": "SL", "n": 2, "seA": 0.0625, "seK": null})"));
    EXPECT_EQ(report["stability"]["minima"].size(), 2u);
    EXPECT_EQ(report["stability"]["runIsLowest"], true);
}

TEST(LinkReportJson, TitleThatIsNotUtf8IsStillWritten) {
    WriterFixture fixture;
    fixture.state->spec.title[0] = '\xE9';
    std::string text;
    WriteLinkReportJson(*fixture.state, fixture.analysis, text);
    EXPECT_TRUE(nlohmann::json::accept(text));
}
