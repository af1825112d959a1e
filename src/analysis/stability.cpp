// The check for other minima of the refined criterion: minimisations from the
// program's start, the moment starts, the identity and a spread of starts around
// the refined minimum (or the run's result where there is none); the distinct
// minima found, lowest first. A start whose |A| runs away, or that ends where
// the Hessian is not positive definite, found no minimum in that direction.
#include <algorithm>
#include <cmath>

#include "analysis/link_problem.h"


void ComputeStability(const RunState& state, const LinkProblem& problem, LinkAnalysis& analysis) {
    StabilityResult& stability = analysis.stability;
    if (!problem.finite || problem.fromAnchors.empty()) return;
    const MethodResult& refined = Refined(analysis);
    const CoefficientEstimate centre =
        refined.defined ? refined.estimate : CoefficientEstimate{state.outcome.A, state.outcome.K, NOT_A_NUMBER};
    std::vector<StabilityStart> starts;
    starts.push_back({"the run's start", {state.outcome.startA, state.outcome.startK}, {}, false, ""});
    for (LinkMethod method : {LinkMethod::MeanMean, LinkMethod::MeanSigma}) {
        const MethodResult& moment = Method(analysis, method);
        if (moment.defined) starts.push_back({LinkMethodName(method), moment.estimate, {}, false, ""});
    }
    starts.push_back({"the identity", {1.0, 0.0}, {}, false, ""});
    for (double factor : SPREAD_A) {
        for (double shift : SPREAD_K) {
            if (factor == 1.0 && shift == 0.0) continue;
            starts.push_back({"around the solution", {centre.A * factor, centre.K + shift}, {}, false, ""});
        }
    }
    std::vector<CoefficientEstimate> minima;
    if (refined.defined) minima.push_back(refined.estimate);
    std::vector<CoefficientEstimate> tried;
    for (StabilityStart& start : starts) {
        if (problem.holdA) start.start.A = problem.heldA;
        const bool seen = std::any_of(tried.begin(), tried.end(), [&](const CoefficientEstimate& other) {
            return NearEstimate(start.start.A, start.start.K, other, SAME_START);
        });
        if (seen) {
            start.label.clear();   // not listed: it adds nothing
            continue;
        }
        tried.push_back(start.start);
        const MinimisationResult result =
            MinimiseExact(problem, LinkCriterion::Run, -1, start.start.A, start.start.K, &minima);
        if (result.reachedMinimum >= 0) {
            start.minimum = true;
            start.reached = minima[static_cast<std::size_t>(result.reachedMinimum)];
            continue;
        }
        if (!result.converged) {
            start.whyNot = result.whyNot.empty() ? "no minimum found" : result.whyNot;
            continue;
        }
        if (!result.positiveDefinite) {
            start.whyNot = "no minimum in that direction: the Hessian is singular or not positive definite there";
            continue;
        }
        start.minimum = true;
        start.reached = result.estimate;
        start.reached.criterion = RunCriterionValue(state, problem, result.estimate.A, result.estimate.K);
        const bool known = std::any_of(minima.begin(), minima.end(), [&](const CoefficientEstimate& other) {
            return NearEstimate(result.estimate.A, result.estimate.K, other, SAME_MINIMUM);
        });
        if (!known) minima.push_back(start.reached);
    }
    std::sort(minima.begin(), minima.end(),
              [](const CoefficientEstimate& x, const CoefficientEstimate& y) { return x.criterion < y.criterion; });
    stability.done = true;
    for (const StabilityStart& start : starts) {
        if (!start.label.empty()) stability.starts.push_back(start);
    }
    for (const CoefficientEstimate& minimum : minima) {
        MethodResult found;
        found.defined = true;
        found.estimate = minimum;
        found.beyondRunCutOff = BeyondRunCutOff(problem, minimum.A, minimum.K);
        stability.minima.push_back(found);
    }
    stability.runIsLowest = refined.defined && !minima.empty() &&
                            refined.estimate.criterion <= minima.front().criterion * (1.0 + LOWER_MARGIN);
}
