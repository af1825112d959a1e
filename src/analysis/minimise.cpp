// Minimisation of the analysis's criteria in double precision: one Newton loop
// in two coefficients, with Gauss-Newton and steepest descent where the Hessian
// is not positive definite, a backtracking line search and a stationarity
// test, serving the exact criteria in (A, K) and the jackknife's model
// polynomials in (1/A, K/A).
#include <cmath>

#include "analysis/link_problem.h"
#include "mathlib/hypotenuse.h"

namespace {

// Halvings of one step before the line search gives up.
constexpr std::int32_t MAX_STEP_HALVINGS = 40;
// Or the step is below this relative size in both coefficients.
constexpr double STEP_TOLERANCE = 1e-13;
// When no step lowers the criterion, the point counts as stationary if the
// predicted decrease is within the rounding of the criterion itself.
constexpr double ROUNDING_TOLERANCE = 1e-9;
// Sufficient decrease of the line search (fraction of the predicted decrease).
constexpr double SUFFICIENT_DECREASE = 1e-4;
// Largest first step when neither Hessian is positive definite.
constexpr double DESCENT_STEP = 0.1;
// Capture distance of a known minimum: a start that comes this close to one
// (relative in each coefficient) is on its way there.
constexpr double CAPTURE_TOLERANCE = 2e-2;

// The step (Out) of the 2 x 2 system h step = -g, or false when h is not
// positive definite.
bool NewtonStep(const double h[3], const double g[2], bool hold, double step[2]) {
    if (hold) {
        if (!(h[2] > 0.0)) return false;
        step[0] = 0.0;
        step[1] = -g[1] / h[2];
        return std::isfinite(step[1]);
    }
    const double det = h[0] * h[2] - h[1] * h[1];
    if (!(h[0] > 0.0) || !(det > SINGULAR_DETERMINANT * h[0] * h[2])) return false;
    step[0] = -(h[2] * g[0] - h[1] * g[1]) / det;
    step[1] = -(h[0] * g[1] - h[1] * g[0]) / det;
    return std::isfinite(step[0]) && std::isfinite(step[1]);
}

// What a Newton loop's check after each accepted step says.
enum class StepCheck : std::int32_t { Continue, Captured, RanAway };

// The result of the Newton loop on (x, y).
struct NewtonResult {
    double x = NOT_A_NUMBER;
    double y = NOT_A_NUMBER;
    double value = NOT_A_NUMBER;
    std::int32_t iterations = 0;
    bool converged = false;
    bool positiveDefinite = false;
    StepCheck ended = StepCheck::Continue;
    const char* whyNot = "";
};

// The one Newton loop: evaluate(x, y, local) gives the value, gradient and
// Hessians at a point inside the domain (inDomain(x, y)); with hold, x stays.
// With descent, a Hessian that is not positive definite gives way to the
// Gauss-Newton curvature and then to steepest descent; without, the loop ends
// unconverged there. finalStep takes the last Newton step at convergence when
// it does not raise the value. check(x, y, value) runs after each accepted
// step and may end the loop; captured(x, y), before a trial point is
// evaluated, ends it there as captured (a point on its way to a known minimum
// needs no evaluation).
template <typename Evaluate, typename InDomain, typename Check, typename Captured>
NewtonResult NewtonMinimise(const Evaluate& evaluate, const InDomain& inDomain, const Check& check,
                            const Captured& captured, bool hold, bool descent, bool finalStep, double x, double y) {
    NewtonResult result;
    CriterionLocal local, trial;
    if (!inDomain(x, y)) {
        result.whyNot = "the start is not a finite point with A other than 0";
        return result;
    }
    evaluate(x, y, local);
    if (!std::isfinite(local.value)) {
        result.whyNot = "the criterion is not a finite number at the start";
        return result;
    }
    for (std::int32_t step = 0;; ++step) {
        result.x = x;
        result.y = y;
        result.value = local.value;
        double delta[2];
        const bool newton = NewtonStep(local.hessian, local.gradient, hold, delta);
        result.positiveDefinite = newton;
        if (!newton) {
            if (!descent) {
                result.whyNot = "the Hessian is not positive definite";
                return result;
            }
            if (!NewtonStep(local.gaussNewton, local.gradient, hold, delta)) {
                // Steepest descent with a bounded first step.
                const double norm = Hypotenuse(local.gradient[0], local.gradient[1]);
                delta[0] = norm > 0.0 ? -DESCENT_STEP * local.gradient[0] / norm : 0.0;
                delta[1] = norm > 0.0 ? -DESCENT_STEP * local.gradient[1] / norm : 0.0;
            }
        }
        const double predicted = -(local.gradient[0] * delta[0] + local.gradient[1] * delta[1]);
        // Convergence test: stationary relative to the criterion, or no step left.
        if (predicted <= STATIONARY_TOLERANCE * std::fabs(local.value) ||
            (std::fabs(delta[0]) <= STEP_TOLERANCE * (1.0 + std::fabs(x)) &&
             std::fabs(delta[1]) <= STEP_TOLERANCE * (1.0 + std::fabs(y)))) {
            if (finalStep && newton) {
                // The last Newton step brings the point to the rounding of the
                // minimum where it costs one evaluation and raises nothing.
                const double lastX = x + delta[0], lastY = y + delta[1];
                if (inDomain(lastX, lastY)) {
                    evaluate(lastX, lastY, trial);
                    if (trial.value <= local.value) {
                        result.x = lastX;
                        result.y = lastY;
                        result.value = trial.value;
                    }
                }
            }
            result.converged = true;
            return result;
        }
        if (step == NEWTON_STEP_LIMIT) {
            result.whyNot = "the minimisation reached its step limit";
            return result;
        }
        double t = 1.0;
        bool accepted = false;
        for (std::int32_t halving = 0; halving <= MAX_STEP_HALVINGS && !accepted; ++halving, t *= 0.5) {
            const double trialX = x + t * delta[0];
            const double trialY = y + t * delta[1];
            if ((trialX == x && trialY == y) || !inDomain(trialX, trialY)) continue;
            if (captured(trialX, trialY)) {
                result.x = trialX;
                result.y = trialY;
                result.value = NOT_A_NUMBER;
                ++result.iterations;
                result.ended = StepCheck::Captured;
                result.converged = true;
                return result;
            }
            evaluate(trialX, trialY, trial);
            if (std::isfinite(trial.value) && trial.value < local.value &&
                trial.value <= local.value - SUFFICIENT_DECREASE * t * predicted) {
                x = trialX;
                y = trialY;
                accepted = true;
            }
        }
        if (!accepted) {
            // At the rounding of the criterion no lower value is to be found
            // along a direction that promises almost nothing.
            result.converged = predicted <= ROUNDING_TOLERANCE * std::fabs(local.value) + 1e-300;
            if (!result.converged) result.whyNot = "the line search found no lower value";
            return result;
        }
        local = trial;
        ++result.iterations;
        result.ended = check(x, y, local.value);
        if (result.ended != StepCheck::Continue) {
            result.x = x;
            result.y = y;
            result.value = local.value;
            result.converged = result.ended == StepCheck::Captured;
            if (result.ended == StepCheck::RanAway) result.whyNot = "no minimum in that direction: |A| runs away";
            return result;
        }
    }
}

}  // namespace

bool Singular(const double h[3], bool hold) {
    if (hold) return !(h[2] > 0.0);
    return !(h[0] > 0.0) || !(h[2] > 0.0) || !(h[0] * h[2] - h[1] * h[1] > SINGULAR_DETERMINANT * h[0] * h[2]);
}

bool NearEstimate(double A, double K, const CoefficientEstimate& estimate, double tolerance) {
    return std::fabs(A - estimate.A) <= tolerance * (1.0 + std::fabs(estimate.A)) &&
           std::fabs(K - estimate.K) <= tolerance * (1.0 + std::fabs(estimate.K));
}

MinimisationResult MinimiseCriterion(const LinkProblem& problem, const TermsEvaluation& evaluate, double startA,
                                     double startK, const std::vector<CoefficientEstimate>* knownMinima) {
    PointTerms terms;
    const auto local = [&](double A, double K, CriterionLocal& at) {
        evaluate(A, K, terms);
        CombineTerms(problem, A, K, terms, at);
    };
    const double A0 = problem.holdA ? problem.heldA : startA;
    // A keeps its sign: the criterion is not defined at A = 0.
    const auto inDomain = [&](double A, double K) { return A * A0 > 0.0 && std::isfinite(A) && std::isfinite(K); };
    MinimisationResult result;
    // The known minimum whose capture distance (A, K) lies within, or -1.
    const auto captured = [&](double A, double K) {
        if (knownMinima == nullptr) return std::int32_t{-1};
        for (std::size_t m = 0; m < knownMinima->size(); ++m) {
            if (NearEstimate(A, K, (*knownMinima)[m], CAPTURE_TOLERANCE)) return static_cast<std::int32_t>(m);
        }
        return std::int32_t{-1};
    };
    const auto check = [&](double A, double, double) {
        return std::fabs(A) > RUNAWAY_A ? StepCheck::RanAway : StepCheck::Continue;
    };
    const auto capturedTrial = [&](double A, double K) {
        result.reachedMinimum = captured(A, K);
        return result.reachedMinimum >= 0;
    };
    // A start already on its way to a known minimum needs no evaluation.
    result.reachedMinimum = inDomain(A0, startK) ? captured(A0, startK) : -1;
    if (result.reachedMinimum >= 0) {
        result.estimate = (*knownMinima)[static_cast<std::size_t>(result.reachedMinimum)];
        result.converged = true;
        return result;
    }
    const NewtonResult newton =
        NewtonMinimise(local, inDomain, check, capturedTrial, problem.holdA, true, false, A0, startK);
    result.estimate = {newton.x, newton.y, newton.value};
    if (newton.ended == StepCheck::Captured) {
        result.estimate = (*knownMinima)[static_cast<std::size_t>(result.reachedMinimum)];
    }
    result.iterations = newton.iterations;
    result.converged = newton.converged;
    result.positiveDefinite = newton.positiveDefinite;
    result.ranAway = newton.ended == StepCheck::RanAway;
    result.whyNot = newton.whyNot;
    return result;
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
    const auto local = [&](double x, double y, CriterionLocal& at) { EvaluateQuartic(f, holdX, x, y, at); };
    const auto inDomain = [&](double x, double y) {
        return 1.0 + keepSign * x > 0.0 && std::isfinite(x) && std::isfinite(y);
    };
    const auto check = [](double, double, double) { return StepCheck::Continue; };
    const auto captured = [](double, double) { return false; };
    const NewtonResult newton = NewtonMinimise(local, inDomain, check, captured, holdX, false, true, startX, startY);
    QuarticMinimum result;
    result.x = newton.x;
    result.y = newton.y;
    result.value = newton.value;
    result.iterations = newton.iterations;
    result.converged = newton.converged;
    return result;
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
    method.defined = result.converged && std::isfinite(result.estimate.A) && std::isfinite(result.estimate.K) &&
                     std::isfinite(result.estimate.criterion);
    // A failed minimisation leaves no point behind: where it stopped is no estimate.
    if (method.defined) {
        method.estimate = result.estimate;
    } else {
        method.whyNot = result.whyNot.empty() ? "the minimisation gave no finite minimum" : result.whyNot;
    }
    return method;
}
