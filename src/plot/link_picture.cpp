// The picture of a complete run: what the picture shows, taken from the run
// state, the anchors' curves and contributions, and the analysis.
#include "plot/link_picture.h"

#include <cmath>
#include <string>

#include "options/options.h"

namespace {

// The run's title without the blanks that pad its field.
std::string TrimmedTitle(const TextField& title) {
    const std::string text(title.begin(), title.end());
    const std::string padding(" \t\0", 3);
    const std::size_t first = text.find_first_not_of(padding);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(padding) - first + 1);
}

std::string ModelName(const RunSpecification& spec) {
    if (spec.responseModel == 'G') return "graded";
    if (spec.responseModel == 'N') return "nominal";
    switch (spec.iccParameterCount) {
        case 1: return "dichotomous, one-parameter logistic";
        case 2: return "dichotomous, two-parameter logistic";
        default: return "dichotomous, three-parameter logistic";
    }
}

// The text of an empty influence panel, or "" when the jackknife gives bars.
std::string WhyNoBars(const LinkAnalysis& analysis) {
    const std::size_t n = analysis.pairs.size();
    if (n < 3) {
        return "Fewer than three anchor pairs (" + std::to_string(n) +
               "): leaving one out cannot show an anchor's influence.";
    }
    if (!analysis.jackknife.defined) {
        return "No leave-one-out influence could be computed" +
               (analysis.jackknife.whyNot.empty() ? std::string(".") : ": " + analysis.jackknife.whyNot);
    }
    return "";
}

}  // namespace

LinkPicture FillLinkPicture(const RunState& state, const LinkAnalysis& analysis) {
    LinkPicture picture;
    picture.title = TrimmedTitle(state.spec.title);
    picture.modelName = ModelName(state.spec);
    picture.A = state.outcome.A;
    picture.K = state.outcome.K;
    picture.criterion = state.outcome.criterion;
    picture.resultFinite = std::isfinite(picture.A) && std::isfinite(picture.K);
    picture.programName = std::string(PROGRAM_NAME);
    picture.programVersion = std::string(ProgramVersion());

    picture.curveAxisTitle = state.spec.responseModel == 'N'
                                 ? "Expected category number of the anchors\n(categories scored 1 to m)"
                                 : "Expected score of the anchors";
    // The curves and contributions as the analysis computed them; the after-curves
    // are empty when the run's A or K is not finite.
    const LinkCurves& curves = analysis.curves;
    picture.theta = curves.theta;
    picture.toCurve = curves.to;
    picture.fromBeforeCurve = curves.fromBefore;
    picture.contributionBefore = curves.contributionBefore;
    if (picture.resultFinite) {
        picture.fromAfterCurve = curves.fromAfter;
        picture.contributionAfter = curves.contributionAfter;
    }
    for (std::int32_t i = 0; i < state.spec.pointCount && i < POINT_TABLE_SIZE; ++i) {
        picture.gridPoints.push_back(state.grid.point[i]);
    }

    picture.barsEmptyText = WhyNoBars(analysis);
    if (picture.barsEmptyText.empty()) {
        const CoefficientEstimate& all = analysis.refined.estimate;
        for (const AnchorPair& pair : analysis.pairs) {
            picture.bars.push_back(
                {pair.fromItem, pair.toItem, pair.leaveOutA - all.A, pair.leaveOutK - all.K, pair.marked});
        }
        picture.thresholdA = analysis.jackknife.thresholdA;
        picture.thresholdK = analysis.jackknife.thresholdK;
    }
    return picture;
}

void WriteLinkPicture(const RunState& state, const LinkAnalysis& analysis, std::string& svg) {
    svg = RenderLinkPicture(FillLinkPicture(state, analysis));
}
