// The analysis of a finished run: the setting, the anchor pairs with their
// flags, the refined minimum of the criterion that carries the result, the
// other methods, the jackknife, the check for other minima, the summary of
// what to use and, when asked, the picture's curves.
#include "analysis/link_analysis.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/anchor_flags.h"
#include "analysis/drift_test.h"
#include "analysis/link_problem.h"
#include "analysis/pair_marking.h"
#include "criterion/model_formulas.h"
#include "items/items.h"
#include "minimiser/minimiser.h"

namespace {

AnchorModel RunModel(const RunSpecification& spec) {
    if (spec.responseModel == 'N') return AnchorModel::Nominal;
    if (spec.responseModel == 'G') return AnchorModel::Graded;
    if (spec.iccParameterCount <= 1) return AnchorModel::OneParameter;
    if (spec.iccParameterCount == 2) return AnchorModel::TwoParameter;
    return AnchorModel::ThreeParameter;
}

// Item `item` (1-based) of a table with the parameters its model names.
AnchorItem AnchorItemOf(const ItemParameterTable& table, std::int32_t item, AnchorModel model) {
    AnchorItem anchor;
    anchor.item = item;
    anchor.model = model;
    const std::int32_t j = item - 1;
    const std::int32_t m = std::clamp(table.categoryCount[j], std::int32_t{0}, MAX_CATEGORIES);
    ItemParameters& parameters = anchor.parameters;
    if (model == AnchorModel::Nominal) {
        anchor.categoryCount = m;
        for (std::int32_t h = 0; h < m; ++h) {
            parameters.slopes.push_back(table.nominalSlope[j][h]);
            parameters.intercepts.push_back(table.location[j][h]);
        }
        return anchor;
    }
    parameters.a = table.slope[j];
    if (model == AnchorModel::Graded) {
        anchor.categoryCount = m;
        for (std::int32_t k = 0; k + 1 < m; ++k) parameters.b.push_back(table.location[j][k]);
        return anchor;
    }
    parameters.b.push_back(table.location[j][0]);
    if (model == AnchorModel::ThreeParameter) parameters.c = table.asymptote[j];
    return anchor;
}

// The anchor pairs of a run (EnumeratePairs) with their parameters as the
// criterion used them.
std::vector<AnchorPair> PairsOf(const RunState& state, AnchorModel model) {
    std::vector<AnchorPair> pairs;
    for (const AnchorPairing& pairing : EnumeratePairs(state)) {
        if (!pairing.paired) continue;
        AnchorPair pair;
        pair.from = AnchorItemOf(state.fromItems, pairing.fromItem, model);
        if (pairing.toItem != 0) {
            pair.to = AnchorItemOf(state.toItems, pairing.toItem, model);
        } else {
            pair.to.model = model;
        }
        pairs.push_back(pair);
    }
    return pairs;
}

// The title without the blanks, tabs and NULs that pad or surround it.
std::string TrimmedTitle(const TextField& title) {
    const std::string text(title.begin(), title.end());
    const std::string padding(" \t\0", 3);
    const std::size_t first = text.find_first_not_of(padding);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(padding) - first + 1);
}

LinkConstants Constants() {
    LinkConstants constants;
    constants.normalOgiveFactor = NORMAL_OGIVE_FACTOR;
    constants.nominalRatioBound = NOMINAL_RATIO_BOUND;
    constants.nominalDifferenceBound = NOMINAL_DIFFERENCE_BOUND;
    constants.fallbackA = FALLBACK_A;
    constants.fallbackK = FALLBACK_K;
    constants.convergenceTolerance = RUN_CONVERGENCE_TOLERANCE;
    constants.convergenceFloor = CONVERGENCE_FLOOR;
    constants.iterationLimit = ITERATION_LIMIT;
    constants.lineSearchTolerance = LINE_SEARCH_TOLERANCE;
    constants.lineSearchLimit = LINE_SEARCH_STEP_LIMIT;
    constants.logisticCutOff = ModelLimits<float>::logisticExponent;
    constants.nominalCutOff = ModelLimits<float>::nominalExponent;
    constants.analysisExponentLimit = ModelLimits<double>::logisticExponent;
    constants.stationaryTolerance = STATIONARY_TOLERANCE;
    constants.newtonStepLimit = NEWTON_STEP_LIMIT;
    constants.disagreementFactor = DISAGREEMENT_FACTOR;
    constants.sameMinimum = SAME_MINIMUM;
    constants.runawayA = RUNAWAY_A;
    constants.roundingLevel = ROUNDING_LEVEL;
    return constants;
}

LinkSetting SettingOf(const RunState& state) {
    const RunSpecification& spec = state.spec;
    LinkSetting setting;
    setting.title = TrimmedTitle(spec.title);
    setting.model = RunModel(spec);
    setting.fixedSlopes = setting.model == AnchorModel::OneParameter;
    const std::int32_t points = std::clamp(spec.pointCount, std::int32_t{0}, MAX_POINTS);
    for (std::int32_t i = 0; i < points; ++i) setting.grid.push_back(state.grid.point[i]);
    setting.weights.assign(setting.grid.size(), 1.0);
    // The nominal criterion compares category probabilities: it is of the
    // Haebara kind; the others compare expected scores.
    setting.criterion = setting.model == AnchorModel::Nominal ? LinkMethod::Haebara : LinkMethod::StockingLord;
    setting.fromMetric = spec.fromMetric == 'N' ? SlopeMetric::NormalOgive : SlopeMetric::Logistic;
    setting.toMetric = spec.toMetric == 'N' ? SlopeMetric::NormalOgive : SlopeMetric::Logistic;
    setting.constants = Constants();
    return setting;
}

RunResult RunResultOf(const RunOutcome& outcome) {
    RunResult run;
    run.present = outcome.complete;
    run.startA = outcome.startA;
    run.startK = outcome.startK;
    run.startCriterion = outcome.startCriterion;
    run.A = outcome.A;
    run.K = outcome.K;
    run.criterion = outcome.criterion;
    run.iterations = outcome.iterations;
    switch (outcome.ended) {
        case MinimisationEnd::NotRun: run.ended = RunEnding::NotRun; break;
        case MinimisationEnd::Converged: run.ended = RunEnding::Converged; break;
        case MinimisationEnd::IterationLimit: run.ended = RunEnding::IterationLimit; break;
        case MinimisationEnd::LineSearchLimit: run.ended = RunEnding::LineSearchLimit; break;
        case MinimisationEnd::UpdateFailed: run.ended = RunEnding::UpdateFailed; break;
    }
    return run;
}

// Why the run's criterion cannot be refined, or "" when it can.
std::string WhyNotRefined(const RunOutcome& outcome, const LinkProblem& problem) {
    if (!outcome.complete) return "the run did not complete";
    if (!std::isfinite(outcome.A) || !std::isfinite(outcome.K) || outcome.A == 0.0f) {
        return "the run's A or K is not a finite number with A other than 0";
    }
    if (!problem.finite) return "an anchor parameter, an ability point or the number of points is not a finite number";
    if (problem.fromAnchors.empty()) return "there are no FROM anchors";
    return "";
}

// The refined minimum of the run's criterion from the run's result; last
// (Out) keeps the evaluation at the minimum with each pair's part. Returns
// whether last is at the minimum.
bool Refine(const RunState& state, const LinkProblem& problem, LinkAnalysis& analysis, TermsAt& last) {
    MethodResult& refined = Method(analysis, analysis.setting.criterion);
    refined.whyNot = WhyNotRefined(state.outcome, problem);
    if (!refined.whyNot.empty()) return false;
    const TermsEvaluation evaluate = [&](double A, double K, PointTerms& terms) {
        EvaluateTerms(problem, LinkCriterion::Run, A, K, -1, terms, &last.pairs);
        last.A = A;
        last.K = K;
        last.terms = terms;
    };
    const MinimisationResult result = MinimiseCriterion(problem, evaluate, state.outcome.A, state.outcome.K, nullptr);
    refined = AsMethodResult(result);
    if (!refined.defined) return false;
    refined.estimate.criterion = RunCriterionValue(state, problem, refined.estimate.A, refined.estimate.K);
    refined.beyondRunCutOff = BeyondRunCutOff(problem, refined.estimate.A, refined.estimate.K);
    const bool atMinimum = last.A == refined.estimate.A && last.K == refined.estimate.K;
    // Identified: the curvature of the squared residuals (the Gauss-Newton
    // matrix, which a perfect fit leaves as the whole Hessian) tells A and K apart.
    PointTerms terms;
    if (!atMinimum) EvaluateTerms(problem, LinkCriterion::Run, refined.estimate.A, refined.estimate.K, -1, terms, nullptr);
    CriterionLocal local;
    CombineTerms(problem, refined.estimate.A, refined.estimate.K, atMinimum ? last.terms : terms, local);
    analysis.summary.identified = !Singular(local.gaussNewton, problem.holdA) && !Singular(local.hessian, problem.holdA);
    return atMinimum;
}

void FillCurves(const RunState& state, LinkAnalysis& analysis) {
    LinkCurves& curves = analysis.curves;
    curves.present = true;
    // first + i*step exactly, so that the curves' exponentials advance by one
    // multiplication a point with no residual to correct.
    const double step = 8.0 / static_cast<double>(CURVE_POINT_COUNT - 1);
    for (std::int32_t i = 0; i < CURVE_POINT_COUNT; ++i) curves.theta.push_back(-4.0 + i * step);
    curves.to = AnchorExpectedScores(state, TO_TEST, 1.0, 0.0, curves.theta);
    curves.fromBefore = AnchorExpectedScores(state, FROM_TEST, 1.0, 0.0, curves.theta);
    // After the link: the coefficients to use, or the run's own where there are none.
    curves.A = analysis.summary.defined ? analysis.summary.estimate.A : static_cast<double>(state.outcome.A);
    curves.K = analysis.summary.defined ? analysis.summary.estimate.K : static_cast<double>(state.outcome.K);
    if (std::isfinite(curves.A) && std::isfinite(curves.K) && curves.A != 0.0) {
        curves.fromAfter = AnchorExpectedScores(state, FROM_TEST, curves.A, curves.K, curves.theta);
    }
}

}  // namespace

LinkAnalysis AnalyseLink(const RunState& state, bool withCurves) {
    LinkAnalysis analysis;
    analysis.setting = SettingOf(state);
    analysis.pairs = PairsOf(state, analysis.setting.model);
    AddAnchorFlags(state, analysis.pairs);
    analysis.run = RunResultOf(state.outcome);
    LinkProblem problem;
    BuildLinkProblem(state, true, problem);
    TermsAt last;
    const bool atMinimum = Refine(state, problem, analysis, last);
    // Fewer than three points cannot tell A and K apart, whatever the curvature
    // at one of the many minima says.
    if (problem.pointCount < 3) analysis.summary.identified = false;
    ComputeMethods(state, problem, analysis);
    ComputeJackknife(problem, analysis, atMinimum ? &last : nullptr);
    ComputeStability(state, problem, analysis);
    TestRecordDrift(analysis, DriftRequest{}, {});
    SummariseLink(analysis);
    if (withCurves) FillCurves(state, analysis);
    return analysis;
}
