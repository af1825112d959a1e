// The rules of a dialogue run in words: how the run starts, stops, reads the
// slopes and carries the FROM test, and how the analysis's criterion differs
// from the run's, with the constants the run's phases own.
#include "dialoguelink/run_rules.h"

#include <string>

#include "criterion/model_formulas.h"
#include "items/items.h"
#include "mathlib/decimals.h"
#include "minimiser/minimiser.h"

namespace {

RunConstants Constants() {
    RunConstants constants;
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
    return constants;
}

RunResult RunResultOf(const RunOutcome& outcome) {
    RunResult run;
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

// The start: the anchors' moments (nominal: their slopes' ratios and
// intercepts' differences, each held within its bound), the fallback where
// they give no finite number.
std::string StartRule(const RunConstants& constants, bool nominal, bool graded) {
    const std::string fallback = "A = " + ShortestSingle(constants.fallbackA) + ", K = " +
                                 ShortestSingle(constants.fallbackK) + " when either is not a finite number";
    if (nominal) {
        return "A = the mean over the anchors' categories of FROM slope / TO slope (each ratio held within +-" +
               ShortestSingle(constants.nominalRatioBound) +
               "), K = the mean of (FROM intercept - TO intercept) / TO slope (each held within +-" +
               ShortestSingle(constants.nominalDifferenceBound) + "); " + fallback;
    }
    const char* location = graded ? "boundary" : "difficulty";
    return std::string("A = mean FROM anchor slope / mean TO anchor slope, K = mean TO anchor ") + location +
           " - A x mean FROM anchor " + location + "; " + fallback;
}

// The run's minimisation and when it stops.
std::string StoppingRule(const RunConstants& constants) {
    return "variable-metric (BFGS) minimisation in single precision with an exact line search (Brent's method, "
           "relative tolerance " + ShortestSingle(constants.lineSearchTolerance) + ", at most " +
           std::to_string(constants.lineSearchLimit) +
           " steps); it stops when a line search lowers the criterion F by no more than the tolerance, "
           "2 |F(new) - F(old)| <= " + ShortestSingle(constants.convergenceTolerance) + " (|F(old)| + |F(new)| + " +
           ShortestSingle(constants.convergenceFloor) + "), or after " + std::to_string(constants.iterationLimit) +
           " iterations";
}

}  // namespace

RestatedRun RestatedRunOf(const RunState& state) {
    const RunSpecification& spec = state.spec;
    const bool nominal = spec.responseModel == 'N';
    const bool graded = spec.responseModel == 'G';
    const bool slopesHeld = !nominal && !graded && spec.iccParameterCount <= 1;
    RestatedRun run;
    run.complete = state.outcome.complete;
    run.result = RunResultOf(state.outcome);
    run.result.constants = Constants();
    const RunConstants& constants = run.result.constants;
    run.rules.startRule = StartRule(constants, nominal, graded);
    run.rules.stoppingRule = StoppingRule(constants);
    run.rules.metricRule = nominal || slopesHeld
                         ? "no slope is rescaled in this model; every parameter is used as read"
                         : "the slopes of a normal-ogive test are multiplied by " +
                               ShortestSingle(constants.normalOgiveFactor) +
                               " as its file is read, so every parameter is used in the logistic metric";
    run.rules.direction = nominal ? "the FROM test is carried onto the TO scale by theta* = A theta + K, a*(k) = a(k) / A, "
                              "c*(k) = c(k) - a(k) K / A"
                            : "the FROM test is carried onto the TO scale by theta* = A theta + K, a* = a / A, "
                              "b* = A b + K, c* = c";
    run.rules.analysis =
        "the analysis evaluates the same criterion in double precision without the run's exponent cut-offs (the "
        "run takes its logistic curve as exactly 0 or 1 beyond an exponent of " +
        ShortestSingle(constants.logisticCutOff) + " and clamps nominal exponents to +-" +
        ShortestSingle(constants.nominalCutOff) + "; the analysis has no exponent cut-off)";
    run.rules.carrier = "(the run's criterion, refined)";
    run.rules.criteria = nominal ? "The criterion is the program's: it compares category probabilities, so it is of the "
                             "Haebara kind."
                           : "Each criterion is the method's own: Haebara's compares item response probabilities, "
                             "Stocking-Lord's (the run's) expected scores.";
    return run;
}
