// The linking methods beside the run's criterion: mean/mean and mean/sigma from
// the pairs' slopes and locations, and the Haebara criterion minimised.
#include <cmath>

#include "analysis/link_problem.h"

namespace {

const char* const NOMINAL_ONLY =
    "the nominal model has only the program's criterion, which is of the Haebara kind";

struct Moments {
    double meanSlope = 0.0;
    double meanLocation = 0.0;
    double sdLocation = 0.0;
    std::int32_t locationCount = 0;
};

// Slopes and locations of one side of the pairs: parameters[0] is the slope,
// then the locations (b, or every graded boundary); c of a dichotomous item is last.
Moments SideMoments(const std::vector<AnchorPair>& pairs, bool from, bool dichotomous) {
    Moments moments;
    std::vector<double> locations;
    for (const AnchorPair& pair : pairs) {
        const std::vector<double>& parameters = from ? pair.fromParameters : pair.toParameters;
        if (parameters.empty()) continue;
        moments.meanSlope += parameters[0];
        const std::size_t end = dichotomous ? std::min<std::size_t>(2, parameters.size()) : parameters.size();
        for (std::size_t k = 1; k < end; ++k) locations.push_back(parameters[k]);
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
    method.estimate.A = A;
    method.estimate.K = K;
    method.defined = std::isfinite(A) && std::isfinite(K);
    if (!method.defined) method.whyNot = whyNotFinite;
}

}  // namespace

void ComputeMomentMethods(const RunState& state, const LinkProblem& problem, const std::vector<AnchorPair>& pairs,
                          LinkAnalysis& analysis) {
    if (problem.model == LinkModel::Nominal) {
        analysis.meanMean.whyNot = NOMINAL_ONLY;
        analysis.meanSigma.whyNot = NOMINAL_ONLY;
        analysis.haebara.whyNot = NOMINAL_ONLY;
        return;
    }
    if (pairs.empty()) {
        analysis.meanMean.whyNot = analysis.meanSigma.whyNot = analysis.haebara.whyNot = "there are no anchor pairs";
        return;
    }
    const bool dichotomous = problem.model == LinkModel::Dichotomous;
    const Moments from = SideMoments(pairs, true, dichotomous);
    const Moments to = SideMoments(pairs, false, dichotomous);
    // a* = a/A and b* = A b + K: the mean slopes give A, the mean locations K.
    const double meanMeanA = problem.holdA ? problem.heldA : from.meanSlope / to.meanSlope;
    SetMoment(analysis.meanMean, meanMeanA, to.meanLocation - meanMeanA * from.meanLocation,
              "the mean slopes or locations give no finite A and K");
    const double meanSigmaA = problem.holdA ? problem.heldA : to.sdLocation / from.sdLocation;
    if (from.locationCount < 2 || to.locationCount < 2) {
        analysis.meanSigma.whyNot = "fewer than two locations give no standard deviation";
    } else if (!problem.holdA && from.sdLocation == 0.0) {
        analysis.meanSigma.whyNot = "the FROM locations have a standard deviation of 0";
    } else {
        SetMoment(analysis.meanSigma, meanSigmaA, to.meanLocation - meanSigmaA * from.meanLocation,
                  "the standard deviations or means of the locations give no finite A and K");
    }

    // Haebara, from the refined minimum (or mean/mean), reported as the mean over
    // points and anchor categories.
    if (!problem.finite) {
        analysis.haebara.whyNot = "an anchor parameter or ability point is not a finite number";
        return;
    }
    const MethodResult& start = analysis.refined.defined ? analysis.refined : analysis.meanMean;
    const double startA = start.defined ? start.estimate.A : state.outcome.A;
    const double startK = start.defined ? start.estimate.K : state.outcome.K;
    analysis.haebara = AsMethodResult(MinimiseExact(problem, LinkCriterion::Haebara, -1, startA, startK, nullptr));
    double categories = 0.0;
    for (std::int32_t p = 0; p < problem.pairCount; ++p) {
        categories += dichotomous ? 1.0 : problem.fromAnchors[problem.pairFrom[p]].categoryCount;
    }
    analysis.haebara.estimate.criterion /= categories;
}
