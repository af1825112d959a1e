// The engine's one minimiser: Newton steps on the criterion's analytic
// Hessian with a backtracking line search, ending at a stationary point.
#include <cmath>
#include <limits>

#include "linking/link_policy.h"
#include "linking/mixed_link.h"

namespace {

// A Newton step this small (relative to max(1, |A|) and max(1, |K|)) is the
// last: Newton's convergence is quadratic, so after it the coefficients are at
// the stationary point to rounding.
constexpr double NEWTON_STEP_TOLERANCE = 1e-9;
// Where the line search sees no decrease, a Newton step this small is taken
// whole: the criterion's change along it is below its rounding.
constexpr double STALLED_STEP_TOLERANCE = 1e-5;
// A Newton step within ROUNDING_FLOOR_STEP that is at least this fraction of
// the one before no longer converges: the gradient is at its rounding. Taken
// last, such a step leaves the point within about its square of the stationary
// point.
constexpr double ROUNDING_FLOOR_STEP = 1e-7;
constexpr double ROUNDING_FLOOR_RATIO = 0.5;
constexpr double ARMIJO_FRACTION = 1e-4;
constexpr double SMALLEST_STEP_FACTOR = 1e-12;

// 2 x 2 symmetric (AA, AK, KK): the solution of H s = -g, or false when H is not
// positive definite.
bool SolvePositive(const double* H, const double* g, double* s) {
    const double det = H[0] * H[2] - H[1] * H[1];
    if (!(H[0] > 0.0) || !(H[2] > 0.0) || !(det > 1e-14 * H[0] * H[2])) return false;
    s[0] = -(H[2] * g[0] - H[1] * g[1]) / det;
    s[1] = -(-H[1] * g[0] + H[0] * g[1]) / det;
    return std::isfinite(s[0]) && std::isfinite(s[1]);
}

// True when the step s from (A, K) is within tolerance of the coefficients
// (relative to max(1, |A|) and max(1, |K|)); a Newton step within
// NEWTON_STEP_TOLERANCE leaves the point stationary but for that step.
bool NewtonStepWithin(const double* s, double A, double K, double tolerance) {
    return std::fabs(s[0]) <= tolerance * std::max(1.0, std::fabs(A)) &&
           std::fabs(s[1]) <= tolerance * std::max(1.0, std::fabs(K));
}
bool NewtonStepAtRounding(const double* s, double A, double K) { return NewtonStepWithin(s, A, K, NEWTON_STEP_TOLERANCE); }
double RelativeSize(const double* s, double A, double K) {
    return std::max(std::fabs(s[0]) / std::max(1.0, std::fabs(A)), std::fabs(s[1]) / std::max(1.0, std::fabs(K)));
}

// One minimisation under way: where it stands, its last evaluation there and
// its result so far.
struct NewtonWalk {
    const PreparedLink& link;
    CurveCriterion method;
    std::int32_t excludedPair;
    const std::vector<CoefficientEstimate>* knownMinima;
    MixedMinimum result;
    double A = 0.0;
    double K = 0.0;
    LinkCriterionAt<double> at;

    // A point within the capture distance of a known minimum is on its way
    // there: the minimisation ends at that minimum before the point is evaluated.
    bool Captured(double a, double k) {
        if (knownMinima == nullptr) return false;
        for (std::size_t m = 0; m < knownMinima->size(); ++m) {
            const CoefficientEstimate& known = (*knownMinima)[m];
            if (WithinRelative(a, known.A, CAPTURE_DISTANCE) && WithinRelative(k, known.K, CAPTURE_DISTANCE)) {
                result.reachedMinimum = static_cast<std::int32_t>(m);
                result.converged = true;
                result.A = known.A;
                result.K = known.K;
                result.value = known.criterion;
                return true;
            }
        }
        return false;
    }
    LinkCriterionAt<double> Evaluate(double a, double k) {
        ++result.evaluations;
        return EvaluateLinkCriterion(link, method, a, k, excludedPair);
    }
    MixedMinimum Finish(bool converged, const char* whyNot) {
        result.converged = converged;
        result.whyNot = converged ? "" : whyNot;
        result.A = A;
        result.K = K;
        result.value = at.value;
        if (std::isfinite(at.value)) {
            for (std::int32_t k = 0; k < 3; ++k) {
                result.hessian[k] = at.hessian[k];
                result.gaussNewton[k] = at.gaussNewton[k];
            }
        }
        return result;
    }
};

enum class StepOutcome { Moved, Captured, NoLowerValue };

constexpr const char* NO_LOWER_VALUE = "the line search found no lower value away from a stationary point";

// At the stationary point but for rounding: the last Newton step s takes the
// coefficients there (without valueAtEnd, unevaluated).
MixedMinimum TakeLastStep(NewtonWalk& walk, const double* s, bool valueAtEnd) {
    if (!valueAtEnd && walk.A + s[0] > 0.0) {
        walk.A += s[0];
        walk.K += s[1];
        walk.at.value = MIXED_NOT_A_NUMBER;
        return walk.Finish(true, "");
    }
    if (walk.Captured(walk.A + s[0], walk.K + s[1])) return walk.result;
    const LinkCriterionAt<double> last = walk.Evaluate(walk.A + s[0], walk.K + s[1]);
    if (std::isfinite(last.value) && walk.A + s[0] > 0.0) {
        walk.A += s[0];
        walk.K += s[1];
        walk.at = last;
    }
    return walk.Finish(true, "");
}

// Backtracking along s (slope: the gradient's along it), with A kept above 0,
// to the first point of sufficient decrease.
StepOutcome Backtrack(NewtonWalk& walk, const double* s, double slope) {
    double t = 1.0;
    while (walk.A + t * s[0] <= 0.0) t *= 0.5;
    while (t > SMALLEST_STEP_FACTOR) {
        if (walk.Captured(walk.A + t * s[0], walk.K + t * s[1])) return StepOutcome::Captured;
        const LinkCriterionAt<double> next = walk.Evaluate(walk.A + t * s[0], walk.K + t * s[1]);
        if (std::isfinite(next.value) && next.value <= walk.at.value + ARMIJO_FRACTION * t * slope) {
            walk.A += t * s[0];
            walk.K += t * s[1];
            walk.at = next;
            return StepOutcome::Moved;
        }
        t *= 0.5;
    }
    return StepOutcome::NoLowerValue;
}

// Near the stationary point the criterion's changes are below its rounding:
// the full Newton step s goes on towards it, and the next step tells whether
// it is reached.
StepOutcome TakeWholeStep(NewtonWalk& walk, const double* s) {
    if (walk.Captured(walk.A + s[0], walk.K + s[1])) return StepOutcome::Captured;
    const LinkCriterionAt<double> next = walk.Evaluate(walk.A + s[0], walk.K + s[1]);
    if (!std::isfinite(next.value) || !(walk.A + s[0] > 0.0)) return StepOutcome::NoLowerValue;
    walk.A += s[0];
    walk.K += s[1];
    walk.at = next;
    return StepOutcome::Moved;
}

}  // namespace

MixedMinimum MinimiseMixed(const PreparedLink& link, CurveCriterion method, std::int32_t excludedPair, double startA,
                           double startK, bool valueAtEnd, const std::vector<CoefficientEstimate>* knownMinima) {
    NewtonWalk walk{link, method, excludedPair, knownMinima, MixedMinimum{}, link.fixA ? link.heldA : startA, startK,
                    LinkCriterionAt<double>{}};
    if (walk.Captured(walk.A, walk.K)) return walk.result;
    walk.at = walk.Evaluate(walk.A, walk.K);
    if (!std::isfinite(walk.at.value) || !(walk.A > 0.0)) {
        return walk.Finish(false, "the criterion is not a finite number at the start");
    }
    // The size of the last Newton step (relative to the coefficients), or
    // infinity when the last step was not one.
    double lastNewton = std::numeric_limits<double>::infinity();
    for (std::int32_t iteration = 1; iteration <= LINK_NEWTON_STEP_LIMIT; ++iteration) {
        walk.result.iterations = iteration;
        double s[2];
        const bool newton = SolvePositive(walk.at.hessian, walk.at.gradient, s);
        const double size = newton ? RelativeSize(s, walk.A, walk.K) : std::numeric_limits<double>::infinity();
        // Newton's steps shrink quadratically towards a stationary point; a small
        // one that no longer shrinks is the rounding of the gradient: the point
        // is stationary to rounding.
        const bool atFloor = size <= ROUNDING_FLOOR_STEP && size >= ROUNDING_FLOOR_RATIO * lastNewton;
        lastNewton = size;
        if (newton && (NewtonStepAtRounding(s, walk.A, walk.K) || atFloor)) return TakeLastStep(walk, s, valueAtEnd);
        if (!newton && !SolvePositive(walk.at.gaussNewton, walk.at.gradient, s)) {
            s[0] = -walk.at.gradient[0];
            s[1] = -walk.at.gradient[1];
        }
        const double slope = walk.at.gradient[0] * s[0] + walk.at.gradient[1] * s[1];
        if (!(slope < 0.0)) {
            return walk.Finish(false, "the criterion does not change with A and K here: the minimiser cannot move");
        }
        StepOutcome outcome = Backtrack(walk, s, slope);
        if (outcome == StepOutcome::NoLowerValue) {
            if (!newton || !NewtonStepWithin(s, walk.A, walk.K, STALLED_STEP_TOLERANCE)) {
                return walk.Finish(false, NO_LOWER_VALUE);
            }
            outcome = TakeWholeStep(walk, s);
            if (outcome == StepOutcome::NoLowerValue) return walk.Finish(false, NO_LOWER_VALUE);
        }
        if (outcome == StepOutcome::Captured) return walk.result;
    }
    return walk.Finish(false, "no stationary point within the iteration limit");
}

