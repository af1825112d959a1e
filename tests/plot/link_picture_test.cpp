// The filling of the picture from a finished run: what the heading, the axes,
// the grid and the bars take from the run state, and the curves, contributions
// and bars from the analysis. How the analysis computes the curves is checked
// with it.
#include "plot/link_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<RunState> FinishedRun(const char* title, char model, std::int32_t parameters) {
    auto state = std::make_unique<RunState>();
    state->spec.title.fill(' ');
    std::memcpy(state->spec.title.data(), title, std::strlen(title));
    state->spec.responseModel = model;
    state->spec.iccParameterCount = parameters;
    state->spec.pointCount = 3;
    state->grid.point[0] = -4.0f;
    state->grid.point[1] = 0.0f;
    state->grid.point[2] = 4.0f;
    state->grid.point[3] = 99.0f;   // beyond the run's points
    state->outcome.complete = true;
    state->outcome.A = 1.25f;
    state->outcome.K = -0.5f;
    state->outcome.criterion = 0.001f;
    return state;
}

LinkAnalysis PairsLeftOut(std::int32_t n) {
    LinkAnalysis analysis;
    analysis.refined.defined = true;
    analysis.refined.estimate = {1.5, 0.25, 0.001};
    for (std::int32_t j = 0; j < n; ++j) {
        AnchorPair pair;
        pair.fromItem = j + 1;
        pair.toItem = 2 * j + 3;
        pair.leaveOutA = 1.5 + 0.125 * j;
        pair.leaveOutK = 0.25 - 0.5 * j;
        pair.marked = j == 1;
        analysis.pairs.push_back(pair);
    }
    analysis.jackknife.defined = n >= 3;
    analysis.jackknife.n = n;
    analysis.jackknife.thresholdA = 0.75;
    analysis.jackknife.thresholdK = 1.5;
    // Curves on three thetas, each series with its own values.
    analysis.curves.theta = {-4.0, 0.0, 4.0};
    analysis.curves.to = {0.5, 1.5, 2.5};
    analysis.curves.fromBefore = {0.25, 1.25, 2.25};
    analysis.curves.fromAfter = {0.75, 1.75, 2.75};
    analysis.curves.contributionBefore = {0.125, 0.375, 0.625};
    analysis.curves.contributionAfter = {0.0625, 0.1875, 0.3125};
    return analysis;
}

TEST(LinkPicture, HeadingAndAxesComeFromTheRun) {
    struct Case {
        char model;
        std::int32_t parameters;
        const char* modelName;
        const char* axisTitle;
    };
    const std::vector<Case> cases = {
        {'D', 1, "dichotomous, one-parameter logistic", "Expected score of the anchors"},
        {'D', 2, "dichotomous, two-parameter logistic", "Expected score of the anchors"},
        {'X', 3, "dichotomous, three-parameter logistic", "Expected score of the anchors"},
        {'G', 0, "graded", "Expected score of the anchors"},
        {'N', 0, "nominal", "Expected category number of the anchors\n(categories scored 1 to m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelName);
        const auto state = FinishedRun("  Forms X & Y  ", c.model, c.parameters);
        const LinkPicture picture = FillLinkPicture(*state, PairsLeftOut(3));
        EXPECT_EQ(picture.title, "Forms X & Y");
        EXPECT_EQ(picture.modelName, c.modelName);
        EXPECT_EQ(picture.curveAxisTitle, c.axisTitle);
        EXPECT_EQ(picture.A, 1.25);
        EXPECT_EQ(picture.K, -0.5);
        EXPECT_EQ(picture.criterion, static_cast<double>(0.001f));
        EXPECT_TRUE(picture.resultFinite);
        EXPECT_EQ(picture.programName, "cclink");
        EXPECT_EQ(picture.programVersion, CCLINK_VERSION);
        EXPECT_EQ(picture.gridPoints, (std::vector<double>{-4.0, 0.0, 4.0}));
    }
    EXPECT_EQ(FillLinkPicture(*FinishedRun("", 'D', 2), PairsLeftOut(3)).title, "");
}

TEST(LinkPicture, CurvesAndContributionsAreTheAnalysis) {
    const auto state = FinishedRun("Run", 'D', 2);
    const LinkAnalysis analysis = PairsLeftOut(3);
    const LinkPicture picture = FillLinkPicture(*state, analysis);
    EXPECT_EQ(picture.theta, analysis.curves.theta);
    EXPECT_EQ(picture.toCurve, analysis.curves.to);
    EXPECT_EQ(picture.fromBeforeCurve, analysis.curves.fromBefore);
    EXPECT_EQ(picture.fromAfterCurve, analysis.curves.fromAfter);
    EXPECT_EQ(picture.contributionBefore, analysis.curves.contributionBefore);
    EXPECT_EQ(picture.contributionAfter, analysis.curves.contributionAfter);
}

TEST(LinkPicture, NoFiniteResultLeavesTheCurvesAfterOut) {
    for (const char* coefficient : {"A", "K"}) {
        SCOPED_TRACE(coefficient);
        const auto state = FinishedRun("Run", 'D', 2);
        (coefficient[0] == 'A' ? state->outcome.A : state->outcome.K) = NAN;
        const LinkPicture picture = FillLinkPicture(*state, PairsLeftOut(3));
        EXPECT_FALSE(picture.resultFinite);
        EXPECT_EQ(picture.toCurve, (std::vector<double>{0.5, 1.5, 2.5}));
        EXPECT_EQ(picture.fromBeforeCurve, (std::vector<double>{0.25, 1.25, 2.25}));
        EXPECT_TRUE(picture.fromAfterCurve.empty());
        EXPECT_TRUE(picture.contributionAfter.empty());
    }
}

TEST(LinkPicture, BarsAreEachPairsChangeFromTheRefinedMinimum) {
    const auto state = FinishedRun("Run", 'D', 2);
    const LinkPicture picture = FillLinkPicture(*state, PairsLeftOut(4));
    ASSERT_EQ(picture.bars.size(), 4u);
    EXPECT_TRUE(picture.barsEmptyText.empty());
    EXPECT_EQ(picture.thresholdA, 0.75);
    EXPECT_EQ(picture.thresholdK, 1.5);
    for (std::size_t j = 0; j < picture.bars.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(picture.bars[j].fromItem, static_cast<std::int32_t>(j + 1));
        EXPECT_EQ(picture.bars[j].toItem, static_cast<std::int32_t>(2 * j + 3));
        EXPECT_EQ(picture.bars[j].changeA, 0.125 * j);
        EXPECT_EQ(picture.bars[j].changeK, -0.5 * j);
        EXPECT_EQ(picture.bars[j].marked, j == 1);
    }
}

TEST(LinkPicture, EmptyInfluencePanelSaysWhy) {
    const auto state = FinishedRun("Run", 'D', 2);
    struct Case {
        const char* name;
        LinkAnalysis analysis;
        std::string text;
    };
    LinkAnalysis undefined = PairsLeftOut(3);
    undefined.jackknife.defined = false;
    undefined.jackknife.whyNot = "the refined minimum is not finite";
    const std::vector<Case> cases = {
        {"two pairs", PairsLeftOut(2), "Fewer than three anchor pairs (2): leaving one out cannot show an anchor's influence."},
        {"no pairs", PairsLeftOut(0), "Fewer than three anchor pairs (0): leaving one out cannot show an anchor's influence."},
        {"no jackknife", undefined, "No leave-one-out influence could be computed: the refined minimum is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkPicture picture = FillLinkPicture(*state, c.analysis);
        EXPECT_TRUE(picture.bars.empty());
        EXPECT_EQ(picture.barsEmptyText, c.text);
        std::string svg;
        WriteLinkPicture(*state, c.analysis, svg);
        EXPECT_NE(svg.find(">" + c.text.substr(0, 20)), std::string::npos);
    }
}

}  // namespace
