// The variable-metric minimiser of the criterion: BFGS updates of an estimate of
// the inverse Hessian, with an exact line search along each direction.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "criterion/criterion.h"
#include "minimiser/line_search_internal.h"
#include "minimiser/minimiser.h"
#include "recordio/record_format.h"

namespace {

// The minimiser has room for the two coefficients A and K.
constexpr std::int32_t MAX_COEFFICIENTS = 2;

// Iterations allowed before the pause.
constexpr std::int32_t ITMAX = ITERATION_LIMIT;

// Absolute floor in the convergence test, for a criterion that falls to 0.
constexpr float EPS = CONVERGENCE_FLOOR;

const RecordFormat INITIAL_VALUE_RECORD = ParseLayout("(' FUNCTION AT INITIAL VALUES = ',F12.6,/,/)");
const RecordFormat ITERATION_LINE = ParseLayout("(' ITERATION = ',I4)");

TransformCoefficients CoefficientsOf(const float p[MAX_COEFFICIENTS]) {
    TransformCoefficients coefficients;
    coefficients.A = p[0];
    coefficients.K = p[1];
    return coefficients;
}

// The end of the minimisation, as the run's outcome keeps it (Out: outcome).
void RecordOutcome(RunOutcome& outcome, const TransformCoefficients& P, float fret, std::int32_t iter,
                   MinimisationEnd ended) {
    outcome.A = P.A;
    outcome.K = P.K;
    outcome.criterion = fret;
    outcome.iterations = iter;
    outcome.ended = ended;
}

}  // namespace

// In/Out: P, the starting values in and the minimising (A, K) out. In: n, the
// number of coefficients moved (the first n of A, K; at most two); ftol, the
// tolerance on the decrease of the criterion; listingUnit. Out: iter, the
// iterations performed; fret, the criterion at the returned P. Writes the
// criterion at the start to the listing and one line per iteration to the
// console; pauses the run when ITMAX iterations do not converge. Records the
// start, the end and how the minimisation ended in state.outcome.
void DFPMIN(RunState& state, TransformCoefficients& P, std::int32_t n, float ftol, std::int32_t& iter,
            float& fret, std::int32_t listingUnit) {
    const std::int32_t count = std::clamp(n, 0, MAX_COEFFICIENTS);
    float p[MAX_COEFFICIENTS] = {P.A, P.K};
    float g[MAX_COEFFICIENTS]{};
    float xi[MAX_COEFFICIENTS]{};
    float dg[MAX_COEFFICIENTS]{};
    float hdg[MAX_COEFFICIENTS]{};
    float InverseHessian[MAX_COEFFICIENTS][MAX_COEFFICIENTS]{};

    // The first gradient call builds the reference curve that every later
    // evaluation of the criterion uses.
    std::int32_t firstCallFlag = 1;
    CriterionGradient(state, fret, CoefficientsOf(p), g, firstCallFlag);
    firstCallFlag = 2;
    float fp = fret;
    RunOutcome& outcome = state.outcome;
    outcome.startA = P.A;
    outcome.startK = P.K;
    outcome.startCriterion = fret;
    FormattedWrite(listingUnit, INITIAL_VALUE_RECORD, {Real(fp)});

    // H = I; xi = -g.
    for (std::int32_t i = 0; i < count; ++i) {
        for (std::int32_t j = 0; j < count; ++j) {
            InverseHessian[i][j] = i == j ? 1.0f : 0.0f;
        }
        xi[i] = -g[i];
    }

    for (iter = 1; iter <= ITMAX; ++iter) {
        FormattedWrite(SCREEN_UNIT, ITERATION_LINE, {Int(iter)});
        // fret holds F at p from the last gradient call, which equals CriterionValue
        // there bit for bit, so the line search need not evaluate its origin again.
        LineMinimiseKnowing(state, p, xi, count, fret, CoefficientsOf(p), fret);
        P = CoefficientsOf(p);

        // Convergence test on the decrease of the criterion over the line search:
        // 2 |fret - fp| <= ftol (|fp| + |fret| + EPS). Not met when a value is not
        // a number.
        if (2.0f * std::fabs(fret - fp) <= ftol * (std::fabs(fp) + std::fabs(fret) + EPS)) {
            const bool lineLimitReached = outcome.lineSearchLimits != 0;
            RecordOutcome(outcome, P, fret, iter,
                          lineLimitReached ? MinimisationEnd::LineSearchLimit : MinimisationEnd::Converged);
            return;
        }
        fp = fret;

        // dg = the change of the gradient over the step.
        for (std::int32_t i = 0; i < count; ++i) {
            dg[i] = g[i];
        }
        CriterionGradient(state, fret, CoefficientsOf(p), g, firstCallFlag);
        for (std::int32_t i = 0; i < count; ++i) {
            dg[i] = g[i] - dg[i];
        }

        // hdg = H dg.
        for (std::int32_t i = 0; i < count; ++i) {
            hdg[i] = 0.0f;
            for (std::int32_t j = 0; j < count; ++j) {
                hdg[i] = hdg[i] + InverseHessian[i][j] * dg[j];
            }
        }

        // fac = y.s, fae = y.H.y; then fac = 1 / fac, fad = 1 / fae.
        float fac = 0.0f;
        float fae = 0.0f;
        for (std::int32_t i = 0; i < count; ++i) {
            fac = fac + dg[i] * xi[i];
            fae = fae + dg[i] * hdg[i];
        }
        // A degenerate update (y.s or y.H.y zero, as after a line search that did
        // not move P, or a scalar that is not a finite number) would turn H and
        // the direction into values that are not numbers: stop with the current P
        // and the criterion there.
        if (fac == 0.0f || fae == 0.0f || !std::isfinite(fac) || !std::isfinite(fae)) {
            RecordOutcome(outcome, P, fret, iter, MinimisationEnd::UpdateFailed);
            return;
        }
        fac = 1.0f / fac;
        const float fad = 1.0f / fae;
        if (!std::isfinite(fac) || !std::isfinite(fad)) {
            RecordOutcome(outcome, P, fret, iter, MinimisationEnd::UpdateFailed);
            return;
        }

        // The BFGS correction vector u = fac xi - fad hdg.
        for (std::int32_t i = 0; i < count; ++i) {
            dg[i] = fac * xi[i] - fad * hdg[i];
        }
        // H = H + s s'/(y.s) - (H y)(H y)'/(y.H.y) + (y.H.y) u u'.
        for (std::int32_t i = 0; i < count; ++i) {
            for (std::int32_t j = 0; j < count; ++j) {
                InverseHessian[i][j] = InverseHessian[i][j] + fac * xi[i] * xi[j] - fad * hdg[i] * hdg[j] +
                                       fae * dg[i] * dg[j];
            }
        }
        // The next direction xi = -H g.
        for (std::int32_t i = 0; i < count; ++i) {
            float sum = 0.0f;
            for (std::int32_t j = 0; j < count; ++j) {
                sum = sum + InverseHessian[i][j] * g[j];
            }
            xi[i] = -sum;
        }
    }

    PauseRun("too many iterations in DFPMIN");
    iter = ITMAX;
    RecordOutcome(outcome, P, fret, iter, MinimisationEnd::IterationLimit);
}
