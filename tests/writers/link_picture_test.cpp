// The filling of the picture from the analysis record: the heading from the
// setting and the summary, the curves and their differences, and the bars of
// the jackknife.
#include "writers/link_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Makes a record with n anchor pairs. The jackknife counts as defined from three pairs up, so n
// decides whether the picture gets bars or a reason.
LinkAnalysis PairsLeftOut(std::int32_t n) {
    LinkAnalysis analysis;
    analysis.programName = "cclink";
    analysis.programVersion = "9.9";
    analysis.setting.title = "Forms X & Y";
    analysis.setting.model = ItemModel::TwoPL;
    analysis.setting.grid = {-4.0, 0.0, 4.0};
    analysis.summary.defined = true;
    // The order is A, K and the criterion's value, as the heading test reads them back.
    analysis.summary.estimate = {1.5, 0.25, 0.001};
    analysis.summary.seA = 0.125;
    analysis.summary.seK = 0.0625;
    for (std::int32_t j = 0; j < n; ++j) {
        AnchorPair pair;
        pair.from.item = j + 1;
        // FROM items run 1, 2, 3 and TO items 3, 5, 7. The two numbers of a pair never agree, so a
        // swap of the sides would show.
        pair.to.item = 2 * j + 3;
        // Multiples of 0.125 and 0.5 are exact in binary, which lets the tests compare without a
        // tolerance. For j = 3 they are 0.375 and -1.5.
        pair.changeA = 0.125 * j;
        pair.changeK = -0.5 * j;
        analysis.pairs.push_back(pair);
    }
    analysis.jackknife.defined = n >= 3;
    // The reason is filled in even when the jackknife is defined, so the bars test also shows that
    // it is ignored then.
    analysis.jackknife.whyNot = "it needs at least three anchor pairs, and there are " + std::to_string(n);
    analysis.jackknife.n = n;
    // Curves on three thetas, each series with its own values.
    analysis.curves.present = true;
    // The curves carry their own A and K beside the summary's, and the test without a finite
    // result changes just these.
    analysis.curves.A = 1.5;
    analysis.curves.K = 0.25;
    analysis.curves.theta = {-4.0, 0.0, 4.0};
    analysis.curves.to = {0.5, 1.5, 2.5};
    analysis.curves.fromBefore = {0.25, 1.25, 2.75};
    analysis.curves.fromAfter = {0.75, 1.5, 2.5};
    return analysis;
}

}  // namespace

TEST(LinkPicture, HeadingIsTheSettingAndWhatToUse) {
    struct Case {
        ItemModel model;
        LinkMethod criterion;
        const char* modelName;
        const char* criterionName;
        const char* axisTitle;
    };
    const std::vector<Case> cases = {
        {ItemModel::OnePL, LinkMethod::StockingLord, "dichotomous, one-parameter logistic", "Stocking-Lord",
         "Expected score of the anchors"},
        {ItemModel::GRM, LinkMethod::StockingLord, "graded response model", "Stocking-Lord",
         "Expected score of the anchors"},
        {ItemModel::NRM, LinkMethod::Haebara, "nominal response model", "Haebara",
         "Expected category number of the anchors\n(categories scored 1 to m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelName);
        // A new record for each case, so a model or criterion set for one case cannot carry over
        // to the next.
        LinkAnalysis analysis = PairsLeftOut(3);
        analysis.setting.model = c.model;
        analysis.setting.criterion = c.criterion;
        const LinkPicture picture = FillLinkPicture(analysis);
        // The ampersand is still plain here: filling the picture does not escape text for SVG.
        EXPECT_EQ(picture.title, "Forms X & Y");
        EXPECT_EQ(picture.modelName, c.modelName);
        EXPECT_EQ(picture.criterionName, c.criterionName);
        EXPECT_EQ(picture.curveAxisTitle, c.axisTitle);
        EXPECT_EQ(picture.A, 1.5);
        EXPECT_EQ(picture.K, 0.25);
        EXPECT_EQ(picture.seA, 0.125);
        EXPECT_EQ(picture.seK, 0.0625);
        // This is the value reached, the third number of the estimate; criterionName above is the
        // name of the method.
        EXPECT_EQ(picture.criterion, 0.001);
        EXPECT_TRUE(picture.resultFinite);
        EXPECT_EQ(picture.programName, "cclink");
        EXPECT_EQ(picture.programVersion, "9.9");
        EXPECT_EQ(picture.gridPoints, (std::vector<double>{-4.0, 0.0, 4.0}));
        EXPECT_FALSE(picture.differenceNote.empty());
    }
}

TEST(LinkPicture, CurvesAndTheirDifferencesAreTheRecords) {
    const LinkAnalysis analysis = PairsLeftOut(3);
    const LinkPicture picture = FillLinkPicture(analysis);
    EXPECT_EQ(picture.theta, analysis.curves.theta);
    EXPECT_EQ(picture.toCurve, analysis.curves.to);
    EXPECT_EQ(picture.fromBeforeCurve, analysis.curves.fromBefore);
    EXPECT_EQ(picture.fromAfterCurve, analysis.curves.fromAfter);
    // TO minus FROM.
    EXPECT_EQ(picture.differenceBefore, (std::vector<double>{0.25, 0.25, -0.25}));
    EXPECT_EQ(picture.differenceAfter, (std::vector<double>{-0.25, 0.0, 0.0}));
}

TEST(LinkPicture, NoFiniteResultLeavesTheCurvesAfterOut) {
    LinkAnalysis analysis = PairsLeftOut(3);
    // The summary keeps its finite A of 1.5, so resultFinite has to come out false from the curves
    // record.
    analysis.curves.A = NAN;
    analysis.curves.fromAfter.clear();
    const LinkPicture picture = FillLinkPicture(analysis);
    EXPECT_FALSE(picture.resultFinite);
    // The curve before the link does not depend on the result and must still be drawn.
    EXPECT_EQ(picture.fromBeforeCurve, (std::vector<double>{0.25, 1.25, 2.75}));
    EXPECT_TRUE(picture.fromAfterCurve.empty());
    EXPECT_TRUE(picture.differenceAfter.empty());
}

TEST(LinkPicture, BarsAreEachPairsChangeAndMarkNothing) {
    const LinkPicture picture = FillLinkPicture(PairsLeftOut(4));
    // The first pair changes nothing (both changes are 0) and still gets a bar, so the count
    // equals the number of pairs.
    ASSERT_EQ(picture.bars.size(), 4u);
    EXPECT_TRUE(picture.barsEmptyText.empty());
    EXPECT_EQ(picture.barsNote, "What each pair does to the link, not a test of drift: a pair the link leans on "
                                "moves it most whether or not it drifted.");
    for (std::size_t j = 0; j < picture.bars.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(picture.bars[j].fromItem, std::to_string(j + 1));
        EXPECT_EQ(picture.bars[j].toItem, std::to_string(2 * j + 3));
        EXPECT_EQ(picture.bars[j].changeA, 0.125 * j);
        EXPECT_EQ(picture.bars[j].changeK, -0.5 * j);
    }
    // Three pairs are the fewest that give bars.
    EXPECT_EQ(FillLinkPicture(PairsLeftOut(3)).bars.size(), 3u);
}

TEST(LinkPicture, EmptyInfluencePanelSaysWhy) {
    // With 0 there are no pairs at all. With 2 the pairs exist and hold changes, but the jackknife
    // is undefined, so they must not turn into bars.
    for (std::int32_t n : {0, 2}) {
        SCOPED_TRACE(n);
        const LinkAnalysis analysis = PairsLeftOut(n);
        const LinkPicture picture = FillLinkPicture(analysis);
        EXPECT_TRUE(picture.bars.empty());
        const std::string text = "No leave-one-out influence could be computed: it needs at least three anchor "
                                 "pairs, and there are " + std::to_string(n) + ".";
        EXPECT_EQ(picture.barsEmptyText, text);
        // Looks for the first 20 characters, "No leave-one-out inf", right after a tag's closing
        // bracket, so the check does not depend on where the drawing breaks the line later on.
        EXPECT_NE(LinkPictureSvg(analysis).find(">" + text.substr(0, 20)), std::string::npos);
    }
}
