// The linking methods beside the criterion that carries the result: mean/mean
// and mean/sigma from the pairs' slopes and locations, and the Haebara
// criterion minimised; for the nominal model, the reasons none of them is
// defined beside its own criterion.
#include <cmath>

#include "analysis/link_problem.h"

namespace {

struct Moments {
    double meanSlope = 0.0;
    double meanLocation = 0.0;
    double sdLocation = 0.0;
    std::int32_t locationCount = 0;
};

// Slopes and locations (b, or every graded boundary) of one side of the pairs.
Moments SideMoments(const std::vector<AnchorPair>& pairs, bool from) {
    Moments moments;
    std::vector<double> locations;
    for (const AnchorPair& pair : pairs) {
        const AnchorItem& item = from ? pair.from : pair.to;
        if (item.item == 0) continue;
        moments.meanSlope += item.parameters.a;
        for (double b : item.parameters.b) locations.push_back(b);
    }
    moments.meanSlope /= static_cast<double>(pairs.size());
    moments.locationCount = static_cast<std::int32_t>(locations.size());
    for (double b : locations) moments.meanLocation += b;
    moments.meanLocation /= static_cast<double>(locations.size());
    double squares = 0.0;
    for (double b : locations) squares += (b - moments.meanLocation) * (b - moments.meanLocation);
    moments.sdLocation = std::sqrt(squares / static_cast<double>(locations.size() - 1));
    return moments;
}

// A method's constants, or why it has none.
void SetMoment(MethodResult& method, double A, double K, const char* whyNotFinite) {
    method.defined = std::isfinite(A) && std::isfinite(K);
    if (method.defined) {
        method.estimate.A = A;
        method.estimate.K = K;
    } else {
        method.whyNot = whyNotFinite;
    }
}

}  // namespace

void ComputeMethods(const RunState& state, const LinkProblem& problem, LinkAnalysis& analysis) {
    MethodResult& meanMean = Method(analysis, LinkMethod::MeanMean);
    MethodResult& meanSigma = Method(analysis, LinkMethod::MeanSigma);
    MethodResult& haebara = Method(analysis, LinkMethod::Haebara);
    MethodResult& stockingLord = Method(analysis, LinkMethod::StockingLord);
    if (problem.model == LinkModel::Nominal) {
        const char* moments = "nominal items have no single slope and no ordered locations";
        meanMean.whyNot = moments;
        meanSigma.whyNot = moments;
        stockingLord.whyNot = "nominal items have no expected score (their categories are neither ordered nor "
                              "scored); the program's criterion compares category probabilities (HB)";
        return;
    }
    const std::vector<AnchorPair>& pairs = analysis.pairs;
    if (pairs.empty()) {
        meanMean.whyNot = meanSigma.whyNot = haebara.whyNot = "there are no anchor pairs";
        return;
    }
    const Moments from = SideMoments(pairs, true);
    const Moments to = SideMoments(pairs, false);
    // a* = a/A and b* = A b + K: the mean slopes give A, the mean locations K.
    const double meanMeanA = problem.holdA ? problem.heldA : from.meanSlope / to.meanSlope;
    SetMoment(meanMean, meanMeanA, to.meanLocation - meanMeanA * from.meanLocation,
              "the mean slopes or locations give no finite A and K");
    if (problem.holdA) {
        meanSigma.whyNot = "A is fixed at 1 in the one-parameter model, so mean/sigma would be mean/mean";
    } else if (from.locationCount < 2 || to.locationCount < 2) {
        meanSigma.whyNot = "fewer than two locations give no standard deviation";
    } else if (from.sdLocation == 0.0) {
        meanSigma.whyNot = "the FROM locations have a standard deviation of 0";
    } else {
        const double meanSigmaA = to.sdLocation / from.sdLocation;
        SetMoment(meanSigma, meanSigmaA, to.meanLocation - meanSigmaA * from.meanLocation,
                  "the standard deviations or means of the locations give no finite A and K");
    }

    // Haebara, from the refined minimum (or mean/mean), reported as the mean over
    // points and anchor categories.
    if (!problem.finite) {
        haebara.whyNot = "an anchor parameter or ability point is not a finite number";
        return;
    }
    const MethodResult& start = stockingLord.defined ? stockingLord : meanMean;
    const double startA = start.defined ? start.estimate.A : state.outcome.A;
    const double startK = start.defined ? start.estimate.K : state.outcome.K;
    haebara = AsMethodResult(MinimiseExact(problem, LinkCriterion::Haebara, -1, startA, startK, nullptr));
    double categories = 0.0;
    for (std::int32_t p = 0; p < problem.pairCount; ++p) {
        categories += problem.model == LinkModel::Dichotomous ? 1.0
                                                              : problem.fromAnchors[problem.pairFrom[p]].categoryCount;
    }
    haebara.estimate.criterion /= categories;
}
