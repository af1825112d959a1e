// The picture of a link: what the picture shows, taken from the analysis
// record: the heading from its setting and summary, the curves and their
// differences, and the bars of the jackknife.
#include "writers/link_picture.h"

#include <cmath>
#include <string>

#include "writers/drift_panel.h"
#include "writers/equating_panel.h"

namespace {

constexpr double EQUATING_PANEL_HEIGHT = 460.0;   // the equating's panel under the bars

// The text of an empty influence panel, or "" when the jackknife gives bars.
std::string WhyNoBars(const LinkAnalysis& analysis) {
    if (!analysis.jackknife.defined) {
        return "No leave-one-out influence could be computed" +
               (analysis.jackknife.whyNot.empty() ? std::string(".") : ": " + analysis.jackknife.whyNot + ".");
    }
    return "";
}

std::vector<double> Differences(const std::vector<double>& to, const std::vector<double>& from) {
    std::vector<double> difference;
    if (from.size() != to.size()) return difference;
    for (std::size_t i = 0; i < to.size(); ++i) difference.push_back(to[i] - from[i]);
    return difference;
}

}  // namespace

LinkPicture FillLinkPicture(const LinkAnalysis& analysis) {
    const LinkSetting& setting = analysis.setting;
    const LinkCurves& curves = analysis.curves;
    LinkPicture picture;
    picture.title = setting.title;
    picture.modelName = setting.mixedModels ? "mixed format, each anchor under its own model" : ItemModelWords(setting.model);
    picture.criterionName = LinkMethodName(setting.criterion);
    picture.fixedA = setting.fixedSlopes;
    picture.A = curves.A;
    picture.K = curves.K;
    if (analysis.summary.defined) {
        picture.criterion = analysis.summary.estimate.criterion;
        picture.seA = analysis.summary.seA;
        picture.seK = analysis.summary.seK;
        if (analysis.summary.combinedDefined) {
            // With the item estimates' covariances: both kinds of error, taken as independent.
            picture.seA = analysis.summary.combinedSeA;
            picture.seK = analysis.summary.combinedSeK;
            picture.seCombined = true;
        }
    } else if (analysis.run) {
        // No link of its own: the criterion at the run's result.
        picture.criterion = analysis.run->criterion;
    }
    picture.resultFinite = std::isfinite(picture.A) && std::isfinite(picture.K) && !curves.fromAfter.empty();
    picture.programName = analysis.programName;
    picture.programVersion = analysis.programVersion;

    picture.curveAxisTitle = setting.model == ItemModel::NRM
                                 ? "Expected category number of the anchors\n(categories scored 1 to m)"
                                 : "Expected score of the anchors";
    picture.theta = curves.theta;
    picture.toCurve = curves.to;
    picture.fromBeforeCurve = curves.fromBefore;
    picture.differenceBefore = Differences(curves.to, curves.fromBefore);
    if (picture.resultFinite) {
        picture.fromAfterCurve = curves.fromAfter;
        picture.differenceAfter = Differences(curves.to, curves.fromAfter);
    }
    picture.gridPoints = setting.grid;
    if (setting.criterion == LinkMethod::StockingLord) {
        picture.differenceNote = {"The Stocking-Lord criterion", "is the mean of its square", "at the grid points."};
    } else {
        picture.differenceNote = {std::string("The criterion (") + picture.criterionName + " kind)",
                                  "compares the categories'", "probabilities at the grid points."};
    }

    picture.barsEmptyText = WhyNoBars(analysis);
    if (picture.barsEmptyText.empty()) {
        for (const AnchorPair& pair : analysis.pairs) {
            picture.bars.push_back({ItemName(pair.from), ItemName(pair.to), pair.changeA, pair.changeK});
        }
        picture.barsNote = "What each pair does to the link, not a test of drift: a pair the link leans on moves it "
                           "most whether or not it drifted.";
    }
    // The drift panel, then the equating's, go below the others, in the box
    // the layout gives them, one above the other.
    picture.extraPanelHeight = DRIFT_PANEL_HEIGHT + (analysis.equatingPresent ? EQUATING_PANEL_HEIGHT : 0.0);
    PlotBox box = LayOutLinkPicture(picture).extraPanelBox;
    box.height = DRIFT_PANEL_HEIGHT;
    picture.extraPanel = DriftSvgPanel(analysis.drift, box, 4);
    picture.extraPanelDescription = DriftSvgDescription(analysis.drift, 4);
    if (analysis.equatingPresent) {
        box.top += DRIFT_PANEL_HEIGHT;
        box.height = EQUATING_PANEL_HEIGHT;
        picture.extraPanel += EquatingSvgPanel(analysis.equating, box, 5);
        picture.extraPanelDescription += " " + EquatingSvgDescription(analysis.equating, 5);
    }
    return picture;
}

std::string LinkPictureSvg(const LinkAnalysis& analysis) { return RenderLinkPicture(FillLinkPicture(analysis)); }
