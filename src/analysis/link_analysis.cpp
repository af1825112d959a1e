// The analysis of a finished run: its anchor pairs, the refined minimum of its
// criterion, and the methods, jackknife and check for other minima asked for.
#include "analysis/link_analysis.h"

#include <algorithm>
#include <cmath>

#include "analysis/link_problem.h"

namespace {

// The parameters of item `item` (1-based) of a table in the pair's order.
std::vector<double> PairParameters(const ItemParameterTable& table, std::int32_t item, char model) {
    const std::int32_t j = item - 1;
    const std::int32_t m = std::clamp(table.categoryCount[j], std::int32_t{0}, MAX_CATEGORIES);
    std::vector<double> parameters;
    if (model == 'N') {
        for (std::int32_t h = 0; h < m; ++h) parameters.push_back(table.nominalSlope[j][h]);
        for (std::int32_t h = 0; h < m; ++h) parameters.push_back(table.location[j][h]);
        return parameters;
    }
    parameters.push_back(table.slope[j]);
    if (model == 'G') {
        for (std::int32_t k = 0; k + 1 < m; ++k) parameters.push_back(table.location[j][k]);
        return parameters;
    }
    parameters.push_back(table.location[j][0]);
    parameters.push_back(table.asymptote[j]);
    return parameters;
}

}  // namespace

std::vector<AnchorPair> AnchorPairs(const RunState& state) {
    const char model = state.spec.responseModel == 'N' || state.spec.responseModel == 'G' ? state.spec.responseModel : 'D';
    const std::int32_t fromBound = std::clamp(state.spec.fromItemCount, std::int32_t{0}, MAX_ITEMS);
    const std::int32_t toBound = std::clamp(state.spec.toItemCount, std::int32_t{0}, MAX_ITEMS);
    std::vector<std::int32_t> toAnchors;
    for (std::int32_t j = 0; j < toBound; ++j) {
        if (state.toAnchors.isAnchor[j] != 0) toAnchors.push_back(j + 1);
    }
    std::vector<AnchorPair> pairs;
    for (std::int32_t j = 0; j < fromBound; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) continue;
        AnchorPair pair;
        pair.fromItem = j + 1;
        if (model == 'N') {
            const std::int32_t paired = state.fromAnchors.pairedToItem[j];
            pair.toItem = paired >= 1 && paired <= toBound ? paired : 0;
        } else if (pairs.size() < toAnchors.size()) {
            pair.toItem = toAnchors[pairs.size()];
        } else {
            break;
        }
        pair.fromParameters = PairParameters(state.fromItems, pair.fromItem, model);
        if (pair.toItem != 0) pair.toParameters = PairParameters(state.toItems, pair.toItem, model);
        pairs.push_back(pair);
    }
    return pairs;
}

LinkAnalysis AnalyseLink(const RunState& state, const AnalysisParts& parts) {
    LinkAnalysis analysis;
    analysis.pairs = AnchorPairs(state);
    LinkProblem problem;
    BuildLinkProblem(state, parts.methods, problem);
    const RunOutcome& outcome = state.outcome;
    TermsAt last;
    const TermsAt* expansion = nullptr;
    if (!outcome.complete) {
        analysis.refined.whyNot = "the run did not complete";
    } else if (!std::isfinite(outcome.A) || !std::isfinite(outcome.K) || outcome.A == 0.0f) {
        analysis.refined.whyNot = "the run's A or K is not a finite number with A other than 0";
    } else if (!problem.finite) {
        analysis.refined.whyNot = "an anchor parameter, an ability point or the number of points is not a finite number";
    } else if (problem.fromAnchors.empty()) {
        analysis.refined.whyNot = "there are no FROM anchors";
    } else {
        if (parts.jackknife && !parts.methods && !parts.stability) {
            // The picture only: the refined minimum and every leave-one-out
            // minimum on the second-order model about the run's own (A, K), from
            // one evaluation there, when the minimum lies close to them.
            last.A = outcome.A;
            last.K = outcome.K;
            EvaluateTerms(problem, LinkCriterion::Run, last.A, last.K, -1, last.terms, &last.pairs);
            if (ModelRefinedMinimum(problem, last, analysis.refined)) expansion = &last;
        }
        if (expansion == nullptr) {
            // Each evaluation keeps its pairs' parts for the jackknife's expansion.
            const TermsEvaluation evaluate = [&](double A, double K, PointTerms& terms) {
                EvaluateTerms(problem, LinkCriterion::Run, A, K, -1, terms, parts.jackknife ? &last.pairs : nullptr);
                last.A = A;
                last.K = K;
                last.terms = terms;
            };
            analysis.refined = AsMethodResult(MinimiseCriterion(problem, evaluate, outcome.A, outcome.K, nullptr));
            // The last evaluation is the expansion point when it was made at the
            // minimum (not at a rejected trial point).
            if (last.A == analysis.refined.estimate.A && last.K == analysis.refined.estimate.K) expansion = &last;
        }
    }
    analysis.stockingLord = analysis.refined;
    if (parts.methods) ComputeMomentMethods(state, problem, analysis.pairs, analysis);
    if (parts.jackknife) ComputeJackknife(problem, analysis, expansion);
    if (parts.stability) ComputeStability(state, problem, analysis);
    if (parts.curves) FillLinkCurves(state, problem, last.A == outcome.A && last.K == outcome.K ? &last : nullptr,
                                     analysis.curves);
    return analysis;
}

void ComputeLinkCurves(const RunState& state, LinkCurves& curves) {
    LinkProblem problem;
    BuildLinkProblem(state, false, problem);
    FillLinkCurves(state, problem, nullptr, curves);
}

void FillLinkCurves(const RunState& state, const LinkProblem& problem, const TermsAt* atRun, LinkCurves& curves) {
    curves = LinkCurves{};
    // first + i*step exactly, so that the curves' exponentials advance by one
    // multiplication a point with no residual to correct.
    const double step = 8.0 / static_cast<double>(CURVE_POINT_COUNT - 1);
    for (std::int32_t i = 0; i < CURVE_POINT_COUNT; ++i) curves.theta.push_back(-4.0 + i * step);
    curves.to = AnchorExpectedScores(state, TO_TEST, 1.0, 0.0, curves.theta);
    curves.fromBefore = AnchorExpectedScores(state, FROM_TEST, 1.0, 0.0, curves.theta);
    curves.contributionBefore = ContributionsAt(problem, 1.0, 0.0);
    const double A = state.outcome.A;
    const double K = state.outcome.K;
    if (std::isfinite(A) && std::isfinite(K)) {
        curves.fromAfter = AnchorExpectedScores(state, FROM_TEST, A, K, curves.theta);
        // An evaluation already made there has the same terms.
        curves.contributionAfter = atRun != nullptr ? atRun->terms.f : ContributionsAt(problem, A, K);
    }
}
