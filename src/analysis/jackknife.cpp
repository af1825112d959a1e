// The jackknife over anchor pairs of the refined criterion: each pair's
// leave-one-out minimum, the standard errors of A and K, each pair's share of
// the criterion and how far each pair's change lies from the others'.
//
// Every leave-one-out criterion is minimised first on a model in u of the
// criterion at the refined minimum, built in one evaluation: for expected
// scores each point's residual to second order, squared; for the nominal
// criterion each point's terms to fourth order. In (1/A, K/A) either model is
// a polynomial of degree four whose coefficients take one pass over the points
// a pair; its minimisation then costs a few operations a step. A pair whose
// minimum moves too far for the model to be trusted is minimised again on the
// exact criterion from there.
#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/link_problem.h"
#include "analysis/pair_marking.h"

namespace {

// Leave-one-out minima that move A by more than this fraction, or K by more
// than this amount, are minimised again on the exact criterion.
constexpr double MODEL_SHIFT_LIMIT = 0.02;

struct JackknifeModel {
    const LinkProblem* problem = nullptr;
    double A = 0.0;
    double K = 0.0;
    const PointTerms* terms = nullptr;
    const PairTerms* pairs = nullptr;
};

JackknifeModel ModelAbout(const LinkProblem& problem, const TermsAt& expansion) {
    JackknifeModel model;
    model.problem = &problem;
    model.A = expansion.A;
    model.K = expansion.K;
    model.terms = &expansion.terms;
    model.pairs = &expansion.pairs;
    return model;
}

// The model of the criterion without pair p (-1: with every pair) as a
// polynomial in (x, y) = (1/A - 1/A0, K/A - K0/A0), (A0, K0) the expansion point.
// u - u0 = theta x - y is linear in them, so the model's residual at a point
// (expected scores) is a quadratic in (x, y) and its square a quartic, and a
// modelled nominal term a quartic: the model, exactly, as sums over the points
// of its coefficients times powers of theta, made in one pass. With l = theta x - y, a point's term is sum_k c_k l^k, and l^k expands
// into binomial(k, a) theta^a x^a (-y)^(k - a).
Quartic ModelPolynomial(const JackknifeModel& model, std::int32_t p) {
    const LinkProblem& problem = *model.problem;
    const std::int32_t n = problem.pointCount;
    const bool scores = problem.model != LinkModel::Nominal;
    const double kept = p >= 0 ? 1.0 : 0.0;
    const std::size_t pairRow = static_cast<std::size_t>(std::max(p, std::int32_t{0})) * n;
    // moment[k][a]: the sum over points of c_k theta^a, written out so that the
    // fifteen sums stay in registers.
    double m00 = 0.0, m10 = 0.0, m11 = 0.0, m20 = 0.0, m21 = 0.0, m22 = 0.0;
    double m30 = 0.0, m31 = 0.0, m32 = 0.0, m33 = 0.0, m40 = 0.0, m41 = 0.0, m42 = 0.0, m43 = 0.0, m44 = 0.0;
    const double* theta = problem.theta.data();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::size_t at = pairRow + i;
        const double t1 = theta[i], t2 = t1 * t1;
        double c0, c1, c2, c3, c4;
        if (scores) {
            // The residual e + g l + h l^2 / 2 of the expected scores, squared.
            const double e = (problem.toScore[i] - kept * problem.pairToScore[at]) -
                             (model.pairs->t0[i] - kept * model.pairs->v0[at]);
            const double g = -(model.pairs->t1[i] - kept * model.pairs->v1[at]);
            const double h = -(model.pairs->t2[i] - kept * model.pairs->v2[at]);
            c0 = e * e;
            c1 = 2.0 * e * g;
            c2 = g * g + e * h;
            c3 = g * h;
            c4 = 0.25 * h * h;
        } else {
            // The nominal terms themselves, to fourth order.
            c0 = model.terms->f[i] - kept * model.pairs->v0[at];
            c1 = model.terms->f1[i] - kept * model.pairs->v1[at];
            c2 = 0.5 * (model.terms->f2[i] - kept * model.pairs->v2[at]);
            c3 = (model.pairs->f3[i] - kept * model.pairs->v4[at]) / 6.0;
            c4 = (model.pairs->f4[i] - kept * model.pairs->v5[at]) / 24.0;
        }
        const double t3 = t2 * t1;
        m30 += c3;
        m31 += c3 * t1;
        m32 += c3 * t2;
        m33 += c3 * t3;
        m40 += c4;
        m41 += c4 * t1;
        m42 += c4 * t2;
        m43 += c4 * t3;
        m44 += c4 * (t2 * t2);
        m00 += c0;
        m10 += c1;
        m11 += c1 * t1;
        m20 += c2;
        m21 += c2 * t1;
        m22 += c2 * t2;
    }
    const double moment[QUARTIC_DEGREE + 1][QUARTIC_DEGREE + 1] = {
        {m00}, {m10, m11}, {m20, m21, m22}, {m30, m31, m32, m33}, {m40, m41, m42, m43, m44}};
    Quartic f;
    const double scale = 1.0 / problem.divisor;
    for (std::int32_t k = 0; k <= QUARTIC_DEGREE; ++k) {
        double binomial = 1.0;   // binomial(k, a)
        for (std::int32_t a = 0; a <= k; ++a) {
            const double sign = (k - a) % 2 == 0 ? 1.0 : -1.0;
            f.q[a][k - a] = binomial * sign * moment[k][a] * scale;
            binomial = binomial * (k - a) / (a + 1);
        }
    }
    return f;
}

}  // namespace

MinimisationResult LeaveOutModelMinimum(const LinkProblem& problem, const TermsAt& expansion, std::int32_t p,
                                        double startA, double startK) {
    const JackknifeModel model = ModelAbout(problem, expansion);
    // (x, y) of a point (A, K), and back: A = A0/(1 + A0 x), K = (K0 + A0 y)/(1 + A0 x).
    const double A0 = model.A, K0 = model.K;
    const double A = problem.holdA ? problem.heldA : startA;
    const double startX = (A0 - A) / (A * A0);
    const double startY = (startK * A0 - K0 * A) / (A * A0);
    MinimisationResult result;
    if (!std::isfinite(startX) || !std::isfinite(startY)) {
        result.whyNot = "the start is not a finite point with A other than 0";
        return result;
    }
    const QuarticMinimum minimum = MinimiseQuartic(ModelPolynomial(model, p), problem.holdA, A0, startX, startY);
    const double divisor = 1.0 + A0 * minimum.x;
    result.estimate = {problem.holdA ? problem.heldA : A0 / divisor, (K0 + A0 * minimum.y) / divisor, minimum.value};
    result.iterations = minimum.iterations;
    result.converged = minimum.converged && std::isfinite(result.estimate.A) && std::isfinite(result.estimate.K);
    if (!result.converged) result.whyNot = "the model's polynomial gave no minimum";
    return result;
}

namespace {

// The minimum of the criterion without pair p from (startA, startK): on the
// model's polynomial, finished on the exact criterion when the model moves too
// far from the expansion point to be trusted, finds no minimum, or is the
// nominal model's.
MinimisationResult ModelMinimum(const LinkProblem& problem, const TermsAt& expansion, std::int32_t p, double startA,
                                double startK) {
    const MinimisationResult result = LeaveOutModelMinimum(problem, expansion, p, startA, startK);
    const bool trusted = result.converged &&
                         std::fabs(result.estimate.A - expansion.A) <= MODEL_SHIFT_LIMIT * std::fabs(expansion.A) &&
                         std::fabs(result.estimate.K - expansion.K) <= MODEL_SHIFT_LIMIT;
    if (trusted) return result;
    const double exactA = result.converged ? result.estimate.A : startA;
    const double exactK = result.converged ? result.estimate.K : startK;
    return MinimiseExact(problem, LinkCriterion::Run, p, exactA, exactK, nullptr);
}

}  // namespace

void ComputeJackknife(const LinkProblem& problem, LinkAnalysis& analysis, const TermsAt* expansion) {
    JackknifeResult& jackknife = analysis.jackknife;
    const MethodResult& refined = Refined(analysis);
    jackknife.n = problem.pairCount;
    if (problem.pairCount < JACKKNIFE_MINIMUM_PAIRS) {
        jackknife.whyNot = "it needs at least three anchor pairs, and there are " + std::to_string(problem.pairCount);
        return;
    }
    if (!refined.defined) {
        jackknife.whyNot = "the refined minimum is not defined: " + refined.whyNot;
        return;
    }
    if (!analysis.summary.identified) {
        jackknife.whyNot = "A and K are not identified by the criterion at the refined minimum";
        return;
    }
    // The centre of the jackknife is the refined minimum; the model is expanded
    // about it unless an evaluation there, with each pair's part, is given.
    const CoefficientEstimate centre = refined.estimate;
    TermsAt own;
    if (expansion == nullptr) {
        own.A = centre.A;
        own.K = centre.K;
        EvaluateTerms(problem, LinkCriterion::Run, own.A, own.K, -1, own.terms, &own.pairs);
        expansion = &own;
    }
    const JackknifeModel model = ModelAbout(problem, *expansion);

    // Shares: nominal, the pair's own terms over all; dichotomous and graded, the
    // pair's part r_p - T_p of each point's difference R - T, times that
    // difference, over the sum of squared differences. They add to 1 with the
    // part of any anchors left unpaired; at the rounding level they are noise.
    const std::int32_t n = problem.pointCount;
    double total = 0.0;
    for (std::int32_t i = 0; i < n; ++i) total += model.terms->f[i];
    const bool shares = total / problem.divisor > ROUNDING_LEVEL;
    const std::int32_t pairCount = problem.pairCount;
    std::vector<double> leaveOutA(pairCount), leaveOutK(pairCount);
    for (std::int32_t p = 0; p < pairCount; ++p) {
        double part = 0.0;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::size_t at = static_cast<std::size_t>(p) * n + i;
            if (problem.model == LinkModel::Nominal) {
                part += model.pairs->v0[at];
            } else {
                part += (problem.toScore[i] - model.pairs->t0[i]) * (problem.pairToScore[at] - model.pairs->v0[at]);
            }
        }
        AnchorPair& pair = analysis.pairs[p];
        pair.share = shares ? part / total : NOT_A_NUMBER;

        const MinimisationResult result = ModelMinimum(problem, *expansion, p, centre.A, centre.K);
        leaveOutA[p] = result.converged ? result.estimate.A : NOT_A_NUMBER;
        leaveOutK[p] = result.converged ? result.estimate.K : NOT_A_NUMBER;
        pair.leaveOutA = leaveOutA[p];
        pair.leaveOutK = leaveOutK[p];
        pair.changeA = leaveOutA[p] - centre.A;
        pair.changeK = leaveOutK[p] - centre.K;
    }

    jackknife.seA = JackknifeStandardError(leaveOutA);
    jackknife.seK = JackknifeStandardError(leaveOutK);
    if (!std::isfinite(jackknife.seA) || !std::isfinite(jackknife.seK)) {
        jackknife.whyNot = "a leave-one-out minimum is not a finite number";
        jackknife.seA = jackknife.seK = NOT_A_NUMBER;
        return;
    }
    jackknife.defined = true;
    // With A held, its changes are all 0 and tell nothing.
    if (!problem.holdA) InfluenceOfAnchorPairs(analysis.pairs, true);
    InfluenceOfAnchorPairs(analysis.pairs, false);
}
