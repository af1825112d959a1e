// The check for other minima of the refined criterion: minimisations from the
// program's start, the moment starts, the identity and a spread of starts around
// the refined minimum; the distinct minima found, lowest first.
#include <algorithm>
#include <cmath>

#include "analysis/link_problem.h"

namespace {

// The spread of starts around the refined minimum: A times each factor, K plus
// each shift.
constexpr double SPREAD_A[] = {0.7, 1.0, 1.4};
constexpr double SPREAD_K[] = {-1.0, 0.0, 1.0};
// Starts this close (relative) are one start.
constexpr double SAME_START = 1e-12;
// Minima this close (relative in each coefficient) are one minimum.
constexpr double SAME_MINIMUM = 1e-5;
// The run's minimum is the lowest unless another is lower by more than this
// fraction of it.
constexpr double LOWER_MARGIN = 1e-9;

}  // namespace

void ComputeStability(const RunState& state, const LinkProblem& problem, LinkAnalysis& analysis) {
    StabilityResult& stability = analysis.stability;
    if (!analysis.refined.defined) return;
    const CoefficientEstimate refined = analysis.refined.estimate;
    std::vector<CoefficientEstimate> starts;
    starts.push_back({state.outcome.startA, state.outcome.startK});
    if (analysis.meanMean.defined) starts.push_back(analysis.meanMean.estimate);
    if (analysis.meanSigma.defined) starts.push_back(analysis.meanSigma.estimate);
    starts.push_back({1.0, 0.0});
    for (double factor : SPREAD_A) {
        for (double shift : SPREAD_K) {
            if (factor == 1.0 && shift == 0.0) continue;
            starts.push_back({refined.A * factor, refined.K + shift});
        }
    }
    std::vector<CoefficientEstimate> minima{refined};
    std::vector<CoefficientEstimate> tried;
    for (CoefficientEstimate start : starts) {
        if (problem.holdA) start.A = problem.heldA;
        const bool seen = std::any_of(tried.begin(), tried.end(), [&](const CoefficientEstimate& other) {
            return NearEstimate(start.A, start.K, other, SAME_START);
        });
        if (seen) continue;
        tried.push_back(start);
        const MinimisationResult result = MinimiseExact(problem, LinkCriterion::Run, -1, start.A, start.K, &minima);
        if (!result.converged || result.reachedMinimum >= 0) continue;
        const bool known = std::any_of(minima.begin(), minima.end(), [&](const CoefficientEstimate& other) {
            return NearEstimate(result.estimate.A, result.estimate.K, other, SAME_MINIMUM);
        });
        if (!known) minima.push_back(result.estimate);
    }
    std::sort(minima.begin(), minima.end(),
              [](const CoefficientEstimate& x, const CoefficientEstimate& y) { return x.criterion < y.criterion; });
    stability.minima = minima;
    stability.runIsLowest = refined.criterion <= minima.front().criterion * (1.0 + LOWER_MARGIN);
}
