// Minimisation of the analysis's criteria in double precision: Newton steps in
// (A, K) from the terms in u, Gauss-Newton where the Hessian is not positive
// definite, a backtracking line search, and a stationarity test.
#include <cmath>

#include "analysis/link_problem.h"

namespace {

// Steps of one minimisation; from a good start a handful suffice.
constexpr std::int32_t MAX_NEWTON_STEPS = 60;
// Halvings of one step before the line search gives up.
constexpr std::int32_t MAX_STEP_HALVINGS = 40;
// Stationary: the decrease a Newton step predicts, g H^-1 g, is at most this
// fraction of the criterion.
constexpr double STATIONARY_TOLERANCE = 1e-13;
// Or the step is below this relative size in both coefficients.
constexpr double STEP_TOLERANCE = 1e-13;
// When no step lowers the criterion, the point counts as stationary if the
// predicted decrease is within the rounding of the criterion itself.
constexpr double ROUNDING_TOLERANCE = 1e-9;
// Sufficient decrease of the line search (fraction of the predicted decrease).
constexpr double SUFFICIENT_DECREASE = 1e-4;
// Largest first step when neither Hessian is positive definite.
constexpr double DESCENT_STEP = 0.1;

// The step (Out) of the 2 x 2 system h step = -g, or false when h is not
// positive definite.
bool NewtonStep(const double h[3], const double g[2], bool holdA, double step[2]) {
    if (holdA) {
        if (!(h[2] > 0.0)) return false;
        step[0] = 0.0;
        step[1] = -g[1] / h[2];
        return std::isfinite(step[1]);
    }
    const double det = h[0] * h[2] - h[1] * h[1];
    if (!(h[0] > 0.0) || !(det > 0.0)) return false;
    step[0] = -(h[2] * g[0] - h[1] * g[1]) / det;
    step[1] = -(h[0] * g[1] - h[1] * g[0]) / det;
    return std::isfinite(step[0]) && std::isfinite(step[1]);
}

// The backtracking line search: halves the step delta from (a, b) until
// valueAt (the value at a trial point, not a number outside the domain) falls
// by the sufficient decrease below value; moves (a, b) there and returns true,
// or returns false with (a, b) unchanged. The last call of valueAt is at the
// accepted point.
template <typename ValueAt>
bool BacktrackingStep(double& a, double& b, const double delta[2], double value, double predicted, ValueAt valueAt) {
    double t = 1.0;
    for (std::int32_t halving = 0; halving <= MAX_STEP_HALVINGS; ++halving, t *= 0.5) {
        const double trialA = a + t * delta[0];
        const double trialB = b + t * delta[1];
        if (trialA == a && trialB == b) continue;
        const double trial = valueAt(trialA, trialB);
        if (std::isfinite(trial) && trial < value && trial <= value - SUFFICIENT_DECREASE * t * predicted) {
            a = trialA;
            b = trialB;
            return true;
        }
    }
    return false;
}

}  // namespace

bool NearEstimate(double A, double K, const CoefficientEstimate& estimate, double tolerance) {
    return std::fabs(A - estimate.A) <= tolerance * (1.0 + std::fabs(estimate.A)) &&
           std::fabs(K - estimate.K) <= tolerance * (1.0 + std::fabs(estimate.K));
}

// Capture distance of a known minimum: a start that comes this close to one
// (relative in each coefficient) is on its way there.
constexpr double CAPTURE_TOLERANCE = 2e-2;

MinimisationResult MinimiseCriterion(const LinkProblem& problem, const TermsEvaluation& evaluate, double startA,
                                     double startK, const std::vector<CoefficientEstimate>* knownMinima) {
    MinimisationResult result;
    double A = problem.holdA ? problem.heldA : startA;
    double K = startK;
    if (!std::isfinite(A) || !std::isfinite(K) || A == 0.0) {
        result.whyNot = "the start is not a finite point with A other than 0";
        return result;
    }
    PointTerms terms, trialTerms;
    CriterionLocal local, trial;
    evaluate(A, K, terms);
    CombineTerms(problem, A, K, terms, local);
    if (!std::isfinite(local.value)) {
        result.whyNot = "the criterion is not a finite number at the start";
        return result;
    }
    for (std::int32_t step = 0;; ++step) {
        result.estimate = {A, K, local.value};
        double delta[2];
        if (!NewtonStep(local.hessian, local.gradient, problem.holdA, delta) &&
            !NewtonStep(local.gaussNewton, local.gradient, problem.holdA, delta)) {
            // Steepest descent with a bounded first step.
            const double norm = std::hypot(local.gradient[0], local.gradient[1]);
            delta[0] = norm > 0.0 ? -DESCENT_STEP * local.gradient[0] / norm : 0.0;
            delta[1] = norm > 0.0 ? -DESCENT_STEP * local.gradient[1] / norm : 0.0;
        }
        const double predicted = -(local.gradient[0] * delta[0] + local.gradient[1] * delta[1]);
        // Convergence test: stationary relative to the criterion, or no step left.
        if (predicted <= STATIONARY_TOLERANCE * std::fabs(local.value) ||
            (std::fabs(delta[0]) <= STEP_TOLERANCE * (1.0 + std::fabs(A)) &&
             std::fabs(delta[1]) <= STEP_TOLERANCE * (1.0 + std::fabs(K)))) {
            result.converged = true;
            return result;
        }
        if (step == MAX_NEWTON_STEPS) {
            result.whyNot = "the minimisation reached its step limit";
            return result;
        }
        const bool accepted = BacktrackingStep(A, K, delta, local.value, predicted, [&](double trialA, double trialK) {
            if (!(trialA * A > 0.0) || !std::isfinite(trialK)) return NOT_A_NUMBER;
            evaluate(trialA, trialK, trialTerms);
            CombineTerms(problem, trialA, trialK, trialTerms, trial);
            return trial.value;
        });
        if (!accepted) {
            // Convergence test at the rounding of the criterion: no lower value is
            // to be found along a direction that promises almost nothing.
            result.converged = predicted <= ROUNDING_TOLERANCE * std::fabs(local.value) + 1e-300;
            if (!result.converged) result.whyNot = "the line search found no lower value";
            return result;
        }
        terms.f.swap(trialTerms.f);
        terms.f1.swap(trialTerms.f1);
        terms.f2.swap(trialTerms.f2);
        terms.w.swap(trialTerms.w);
        local = trial;
        ++result.iterations;
        if (knownMinima != nullptr) {
            for (std::size_t m = 0; m < knownMinima->size(); ++m) {
                if (NearEstimate(A, K, (*knownMinima)[m], CAPTURE_TOLERANCE)) {
                    result.estimate = {A, K, local.value};
                    result.reachedMinimum = static_cast<std::int32_t>(m);
                    result.converged = true;
                    return result;
                }
            }
        }
    }
}

namespace {

// The value, gradient and Hessian (Out: local) of a polynomial at (x, y); with
// holdX the gradient in x is 0.
void EvaluateQuartic(const Quartic& f, bool holdX, double x, double y, CriterionLocal& local) {
    local = CriterionLocal{};
    double xp[QUARTIC_DEGREE + 1], yp[QUARTIC_DEGREE + 1];
    xp[0] = yp[0] = 1.0;
    for (std::int32_t k = 1; k <= QUARTIC_DEGREE; ++k) {
        xp[k] = xp[k - 1] * x;
        yp[k] = yp[k - 1] * y;
    }
    for (std::int32_t a = 0; a <= QUARTIC_DEGREE; ++a) {
        for (std::int32_t b = 0; a + b <= QUARTIC_DEGREE; ++b) {
            const double c = f.q[a][b];
            if (c == 0.0) continue;
            local.value += c * xp[a] * yp[b];
            if (a >= 1) local.gradient[0] += a * c * xp[a - 1] * yp[b];
            if (b >= 1) local.gradient[1] += b * c * xp[a] * yp[b - 1];
            if (a >= 2) local.hessian[0] += a * (a - 1) * c * xp[a - 2] * yp[b];
            if (a >= 1 && b >= 1) local.hessian[1] += a * b * c * xp[a - 1] * yp[b - 1];
            if (b >= 2) local.hessian[2] += b * (b - 1) * c * xp[a] * yp[b - 2];
        }
    }
    if (holdX) local.gradient[0] = 0.0;
}

}  // namespace

QuarticMinimum MinimiseQuartic(const Quartic& f, bool holdX, double keepSign, double startX, double startY) {
    QuarticMinimum result;
    double x = startX, y = startY;
    CriterionLocal local, trial;
    EvaluateQuartic(f, holdX, x, y, local);
    if (!std::isfinite(local.value) || !(1.0 + keepSign * x > 0.0)) return result;
    for (std::int32_t step = 0;; ++step) {
        result.x = x;
        result.y = y;
        result.value = local.value;
        double delta[2];
        if (!NewtonStep(local.hessian, local.gradient, holdX, delta)) return result;
        const double predicted = -(local.gradient[0] * delta[0] + local.gradient[1] * delta[1]);
        if (predicted <= STATIONARY_TOLERANCE * std::fabs(local.value) ||
            (std::fabs(delta[0]) <= STEP_TOLERANCE * (1.0 + std::fabs(x)) &&
             std::fabs(delta[1]) <= STEP_TOLERANCE * (1.0 + std::fabs(y)))) {
            // The last Newton step costs nothing here: taken unless it raises the
            // value, it brings the point to the rounding of the minimum.
            const double lastX = x + delta[0], lastY = y + delta[1];
            EvaluateQuartic(f, holdX, lastX, lastY, trial);
            if (1.0 + keepSign * lastX > 0.0 && trial.value <= local.value) {
                result.x = lastX;
                result.y = lastY;
                result.value = trial.value;
            }
            result.converged = true;
            return result;
        }
        if (step == MAX_NEWTON_STEPS) return result;
        const bool accepted = BacktrackingStep(x, y, delta, local.value, predicted, [&](double trialX, double trialY) {
            if (!(1.0 + keepSign * trialX > 0.0)) return NOT_A_NUMBER;
            EvaluateQuartic(f, holdX, trialX, trialY, trial);
            return trial.value;
        });
        if (!accepted) {
            result.converged = predicted <= ROUNDING_TOLERANCE * std::fabs(local.value) + 1e-300;
            return result;
        }
        local = trial;
        ++result.iterations;
    }
}

MinimisationResult MinimiseExact(const LinkProblem& problem, LinkCriterion criterion, std::int32_t excludedPair,
                                 double startA, double startK, const std::vector<CoefficientEstimate>* knownMinima) {
    const TermsEvaluation evaluate = [&](double A, double K, PointTerms& terms) {
        EvaluateTerms(problem, criterion, A, K, excludedPair, terms, nullptr);
    };
    return MinimiseCriterion(problem, evaluate, startA, startK, knownMinima);
}

MethodResult AsMethodResult(const MinimisationResult& result) {
    MethodResult method;
    method.iterations = result.iterations;
    method.estimate = result.estimate;
    method.defined = result.converged && std::isfinite(result.estimate.A) && std::isfinite(result.estimate.K) &&
                     std::isfinite(result.estimate.criterion);
    if (!method.defined) {
        method.whyNot = result.whyNot.empty() ? "the minimisation gave no finite minimum" : result.whyNot;
    }
    return method;
}
