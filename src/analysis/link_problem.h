// The criteria of the linking analysis in double precision, laid out for fast
// evaluation: the anchors as the run's criterion uses them, the TO side at every
// ability point, and the evaluation of a criterion as one function of
// u = (theta - K)/A per ability point, with its derivatives in u. Every
// criterion here compares the FROM items carried onto the TO metric, and a FROM
// item at theta under (A, K) is the untransformed item at u, so the derivatives
// in A and K follow from those in u by the chain rule. Only the analysis's own
// files and their tests include this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/link_policy.h"
#include "analysis/link_record.h"
#include "run/run_state.h"

// Ability points as a progression theta_i = first + i*step + residual_i, so
// that the exponentials of a curve along them advance by one multiplication a
// point, restarted from a direct exponential every `restart` points. Fewer than
// MIN_PROGRESSION_POINTS points, or points that are not finite numbers, are not
// even: their curves are evaluated point by point. The criterion's points
// restart every EXPONENTIAL_RESTART points (relative error below about 4e-15);
// the picture's curves, drawn to two decimals, every CURVE_EXPONENTIAL_RESTART
// (below about 2e-14), which halves their direct exponentials.
constexpr std::int32_t MIN_PROGRESSION_POINTS = 3;
constexpr std::int32_t EXPONENTIAL_RESTART = 16;
constexpr std::int32_t CURVE_EXPONENTIAL_RESTART = 40;
struct PointProgression {
    bool even = false;
    std::int32_t restart = EXPONENTIAL_RESTART;
    double first = 0.0;
    double step = 0.0;
    double largestResidual = 0.0;
    std::vector<double> residual;
};
PointProgression ProgressionOf(const std::vector<double>& theta, std::int32_t restart = EXPONENTIAL_RESTART);

// The rules of the analysis's minimisations and of the jackknife's marking.
// Stationary: the decrease a Newton step predicts, g H^-1 g, is at most this
// fraction of the criterion.
constexpr double STATIONARY_TOLERANCE = 1e-13;
// Steps of one minimisation; from a good start a handful suffice.
constexpr std::int32_t NEWTON_STEP_LIMIT = 60;
// A minimisation whose |A| passes this finds no minimum in that direction.
constexpr double RUNAWAY_A = 1e3;

enum class LinkModel : std::int32_t { Dichotomous, Graded, Nominal };

// Which criterion an evaluation computes: the run's (expected scores, or the
// nominal category differences) or the Haebara criterion (item response
// probabilities of the pairs).
enum class LinkCriterion : std::int32_t { Run, Haebara };

// One FROM anchor as the criterion uses it (logistic metric).
struct FromAnchor {
    std::int32_t item = 0;                  // 1-based
    std::int32_t pair = -1;                 // index of its pair, or -1
    std::int32_t categoryCount = 0;         // bounded to 0..MAX_CATEGORIES
    double slope = 0.0;                     // dichotomous and graded
    double asymptote = 0.0;                 // as the run's curve applies it
    double location[MAX_CATEGORIES] = {};   // b, boundaries, or nominal intercepts
    double nominalSlope[MAX_CATEGORIES] = {};
};

struct LinkProblem {
    LinkModel model = LinkModel::Dichotomous;
    std::int32_t iccParameterCount = 0;
    bool holdA = false;                     // the one-parameter model keeps A
    double heldA = 1.0;
    std::int32_t pointCount = 0;
    double divisor = 1.0;                   // the run's pointDivisor
    std::vector<double> theta;
    PointProgression points;                // theta as a progression
    std::vector<FromAnchor> fromAnchors;    // every FROM anchor of the run's criterion
    std::int32_t pairCount = 0;
    std::vector<std::int32_t> pairFrom;     // pair -> index into fromAnchors
    // Dichotomous and graded: the TO anchors' expected score at each point, and
    // each pair's TO item's own score (pair * pointCount + point).
    std::vector<double> toScore;
    std::vector<double> pairToScore;
    // Every pair's TO category probabilities ((pair * pointCount + point) *
    // MAX_CATEGORIES + h): the keyed response (dichotomous), every category
    // (graded, nominal). Built for the nominal run criterion and for Haebara.
    std::vector<double> pairToCategory;
    bool finite = true;                     // every parameter used is finite
};

// A criterion as functions of u at each point: value, first and second
// derivative in u, and the Gauss-Newton curvature (twice the squared residual
// derivatives).
struct PointTerms {
    std::vector<double> f, f1, f2, w;
    void Resize(std::int32_t n) {
        f.assign(n, 0.0);
        f1.assign(n, 0.0);
        f2.assign(n, 0.0);
        w.assign(n, 0.0);
    }
};

// Each pair's own part of an evaluation, (pair * pointCount + point):
// dichotomous and graded run criterion: its FROM item's score and its first two
// derivatives in u; every other criterion: its terms f, f1, f2 and w, and for
// the nominal run criterion their third and fourth derivatives in u (v4, v5).
struct PairTerms {
    std::vector<double> v0, v1, v2, v3, v4, v5;
    // Dichotomous and graded run criterion: the FROM anchors' expected score and
    // its derivatives in u at each point.
    std::vector<double> t0, t1, t2;
    // Nominal run criterion: the third and fourth derivatives in u of the
    // terms at each point.
    std::vector<double> f3, f4;
};

// A full evaluation of the run's criterion with each pair's part, and where it
// was made: the refined minimisation keeps its last one, so that the jackknife
// expands about it without evaluating the criterion again.
struct TermsAt {
    double A = NOT_A_NUMBER;
    double K = NOT_A_NUMBER;
    PointTerms terms;
    PairTerms pairs;
};

// One FROM anchor of the run's criterion and the TO item it is compared with:
// dichotomous and graded FROM anchors paired by rank (the j-th FROM anchor
// with the j-th TO anchor; FROM anchors beyond the TO anchors are in the
// criterion but in no pair), nominal FROM anchors with the TO item the run
// paired them with (toItem 0 when that names no TO item: compared with nothing).
struct AnchorPairing {
    std::int32_t fromItem = 0;   // 1-based
    bool paired = false;
    std::int32_t toItem = 0;     // 1-based, 0: none
};
// Every FROM anchor of the run in item order: the one enumeration of the pairs.
std::vector<AnchorPairing> EnumeratePairs(const RunState& state);

// The problem of a finished run: anchors, pairs, grid and the TO side.
// withCategories builds pairToCategory also where the run's criterion does not
// need it (for Haebara).
void BuildLinkProblem(const RunState& state, bool withCategories, LinkProblem& problem);

// terms (Out) of criterion at (A, K), leaving out pair excludedPair (-1: none);
// pairTerms (Out, when not null) each pair's part.
void EvaluateTerms(const LinkProblem& problem, LinkCriterion criterion, double A, double K,
                   std::int32_t excludedPair, PointTerms& terms, PairTerms* pairTerms);

// The criterion's value, gradient and Hessians in (A, K) from its terms.
struct CriterionLocal {
    double value = 0.0;
    double gradient[2] = {0.0, 0.0};
    double hessian[3] = {0.0, 0.0, 0.0};       // AA, AK, KK
    double gaussNewton[3] = {0.0, 0.0, 0.0};
};
void CombineTerms(const LinkProblem& problem, double A, double K, const PointTerms& terms, CriterionLocal& local);

// True when the 2 x 2 matrix h (AA, AK, KK) does not tell the two coefficients
// apart: its determinant is at most a tiny fraction of the product of its
// diagonal, or (hold: K alone) its KK entry is not positive.
bool Singular(const double h[3], bool hold);

// How one minimisation ended.
struct MinimisationResult {
    CoefficientEstimate estimate;
    std::int32_t iterations = 0;
    bool converged = false;
    std::int32_t reachedMinimum = -1;   // index of a known minimum it reached early
    bool positiveDefinite = false;      // the Hessian at the end is positive definite
    bool ranAway = false;               // |A| passed RUNAWAY_A: no minimum in that direction
    std::string whyNot;
};

// Minimises the criterion whose terms evaluate(A, K, terms) gives, from
// (startA, startK), by Newton steps (Gauss-Newton where the Hessian is not
// positive definite) with a backtracking line search, to a stationary point.
// With known minima (not null) it stops as soon as it comes within the capture
// distance of one of them.
using TermsEvaluation = std::function<void(double A, double K, PointTerms& terms)>;
MinimisationResult MinimiseCriterion(const LinkProblem& problem, const TermsEvaluation& evaluate, double startA,
                                     double startK, const std::vector<CoefficientEstimate>* knownMinima);

// A polynomial of degree at most four in (x, y): q[a][b] is the coefficient of
// x^a y^b (a + b <= 4, the rest 0).
constexpr std::int32_t QUARTIC_DEGREE = 4;
struct Quartic {
    double q[QUARTIC_DEGREE + 1][QUARTIC_DEGREE + 1] = {};
};
struct QuarticMinimum {
    double x = 0.0;
    double y = 0.0;
    double value = NOT_A_NUMBER;
    std::int32_t iterations = 0;
    bool converged = false;
};
// Minimises f from (startX, startY) by Newton steps on its exact gradient and
// Hessian with the backtracking line search and stationarity test of
// MinimiseCriterion, keeping 1 + keepSign*x above 0; with holdX only y moves.
// Not converged where the Hessian is not positive definite on the way, or a
// limit is reached.
QuarticMinimum MinimiseQuartic(const Quartic& f, bool holdX, double keepSign, double startX, double startY);

// The minimum of the second-order model about expansion of the run's criterion
// without pair p, from (startA, startK), before any check that the model can be
// trusted there, by the model's polynomial in (1/A, K/A).
MinimisationResult LeaveOutModelMinimum(const LinkProblem& problem, const TermsAt& expansion, std::int32_t p,
                                        double startA, double startK);

// The refined minimum of criterion without pair excludedPair.
MinimisationResult MinimiseExact(const LinkProblem& problem, LinkCriterion criterion, std::int32_t excludedPair,
                                 double startA, double startK, const std::vector<CoefficientEstimate>* knownMinima);

// True when (A, K) lies within the capture distance of the estimate.
bool NearEstimate(double A, double K, const CoefficientEstimate& estimate, double tolerance);

// The result of a minimisation as a method's result.
MethodResult AsMethodResult(const MinimisationResult& result);

// The methods beside the criterion that carries the result (mean/mean,
// mean/sigma and, for dichotomous and graded items, Haebara), or why each is
// not defined.
void ComputeMethods(const RunState& state, const LinkProblem& problem, LinkAnalysis& analysis);
// The jackknife about the refined minimum; expansion (when not null) is the
// evaluation at the refined minimum, with each pair's part, about which the
// second-order model of every leave-one-out criterion is expanded.
void ComputeJackknife(const LinkProblem& problem, LinkAnalysis& analysis, const TermsAt* expansion);
// The check for other minima from the run's start, the moment constants, the
// identity and a spread around the refined minimum (or the run's result).
void ComputeStability(const RunState& state, const LinkProblem& problem, LinkAnalysis& analysis);
// The run's criterion at (A, K) as the run's own formulas give it
// (criterion/criterion_sum.h), in double precision against the problem's TO
// side: the value reported for a minimum of the run's criterion.
double RunCriterionValue(const RunState& state, const LinkProblem& problem, double A, double K);
// True when some anchor's exponent at some ability point passes the run's own
// cut-off (the float criterion's limits) at (A, K).
bool BeyondRunCutOff(const LinkProblem& problem, double A, double K);
