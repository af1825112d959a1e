// The characteristic-curve link of two mixed-format tests in double precision:
// the Stocking-Lord and Haebara criteria, one way or symmetric, on weighted
// ability points; their minimisation; mean/mean and mean/sigma; the jackknife
// over anchor pairs and the search for other minima.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "mixed/mixed_items.h"

constexpr double MIXED_NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The ability points of one scale and their weights.
struct LinkGrid {
    std::vector<double> theta;
    std::vector<double> weight;
};

enum class LinkMethod : std::int32_t { StockingLord, Haebara };

// What a link compares: the anchors in pairs (fromAnchors[p] with
// toAnchors[p], one model and category count a pair), the points of the TO
// scale and, for a symmetric link, of the FROM scale.
struct MixedLinkProblem {
    std::vector<MixedItem> fromAnchors;
    std::vector<MixedItem> toAnchors;
    LinkGrid toGrid;
    LinkGrid fromGrid;
    bool symmetric = false;
    bool fixA = false;   // A held at 1
};

// One direction of a criterion: the items that move with (A, K) and the other
// test's items at fixed points, evaluated once. Direction onto the TO scale: the
// FROM anchors at u = (theta - K)/A against the TO anchors at theta; onto the
// FROM scale: the TO anchors at v = A theta + K against the FROM anchors.
struct LinkDirection {
    bool ontoFrom = false;
    const std::vector<MixedItem>* moving = nullptr;
    std::vector<double> theta;
    std::vector<double> weight;
    double weightSum = 0.0;
    std::vector<double> fixedScore;         // pair * points + i: the fixed item's expected score
    std::vector<double> fixedProbability;   // offset[pair] * points + i * categories[pair] + h
};

// A problem made ready for evaluation; it keeps a copy of the anchors.
struct PreparedLink {
    std::vector<MixedItem> fromAnchors;
    std::vector<MixedItem> toAnchors;
    std::int32_t pairCount = 0;
    std::vector<std::int32_t> categories;   // per pair
    std::vector<std::int32_t> offset;       // per pair: the categories of the pairs before it
    std::int32_t categoryTotal = 0;
    std::vector<LinkDirection> directions;  // one, or two when symmetric
    bool fixA = false;
};

void PrepareLink(const MixedLinkProblem& problem, PreparedLink& prepared);

// The criterion of method at (A, K) without pair excludedPair (-1: none);
// gradient (Out, when not null): its derivatives in A and K; gaussNewton (Out,
// when not null): twice the weighted sums of the residuals' derivative products
// (AA, AK, KK), divided as the criterion is.
//   SL: sum_i w_i [sum_j E_fixed,j(theta_i) - sum_j E_moving,j(arg_i)]^2 / sum_i w_i;
//   HB: sum_i w_i sum_j sum_h [P_fixed,jh(theta_i) - P_moving,jh(arg_i)]^2 /
//       (sum_i w_i * categories of the pairs);
// summed over the directions. contributions (Out, when not null): each term
// of the first direction (onto the TO scale) at its point, divided as the
// criterion is.
template <class Real>
Real MixedCriterion(const PreparedLink& link, LinkMethod method, Real A, Real K, std::int32_t excludedPair,
                    Real* gradient, Real* gaussNewton, std::vector<double>* contributions = nullptr);

// How one minimisation ended.
struct MixedMinimum {
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    double value = MIXED_NOT_A_NUMBER;
    std::int32_t iterations = 0;
    bool converged = false;
    std::string whyNot;
};

// The minimum of method's criterion without pair excludedPair from (startA,
// startK) to a stationary point: Newton steps on a Hessian differenced from the
// analytic gradient, Gauss-Newton where that is not positive definite, steepest
// descent where neither is, each with a backtracking line search that keeps A
// above 0. With fixA only K moves.
MixedMinimum MinimiseMixed(const PreparedLink& link, LinkMethod method, std::int32_t excludedPair, double startA,
                           double startK);

// A method's constants, or why it has none.
struct MixedMethod {
    bool defined = false;
    std::string whyNot;
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    double criterion = MIXED_NOT_A_NUMBER;   // the method's own criterion (SL, HB)
    std::int32_t iterations = 0;
};

// Mean/mean and mean/sigma from the slopes D a of every dichotomous, GRM, GPCM
// and PCM anchor and every location (b, boundary, step) of those anchors; NRM
// anchors take no part. With fixA: A = 1 and K from the mean locations.
void MomentMethods(const PreparedLink& link, MixedMethod& meanMean, MixedMethod& meanSigma);

// Each anchor pair's part in the chosen method's jackknife.
struct MixedPairOutcome {
    double leaveOutA = MIXED_NOT_A_NUMBER;
    double leaveOutK = MIXED_NOT_A_NUMBER;
    bool marked = false;
};

// Below this change a leave-one-out estimate is taken as no change when pairs
// are marked: the minima are found to about 1e-10.
constexpr double MARKING_FLOOR = 1e-8;
constexpr std::int32_t MARKING_MIN_PAIRS = 4;

struct MixedJackknife {
    bool defined = false;
    std::string whyNot;
    std::int32_t n = 0;
    double seA = MIXED_NOT_A_NUMBER;
    double seK = MIXED_NOT_A_NUMBER;
    bool marking = false;   // at least MARKING_MIN_PAIRS pairs
};

struct MixedStability {
    std::vector<MixedMinimum> minima;   // distinct minima found, lowest first
    std::int32_t starts = 0;
    bool chosenIsLowest = false;
};

// The whole analysis of a link.
struct MixedLinkResult {
    MixedMethod meanMean;
    MixedMethod meanSigma;
    MixedMethod haebara;
    MixedMethod stockingLord;
    LinkMethod chosen = LinkMethod::StockingLord;
    double startA = 1.0;
    double startK = 0.0;
    std::string startRule;
    std::vector<MixedPairOutcome> pairs;
    MixedJackknife jackknife;
    MixedStability stability;
};

const MixedMethod& ChosenMethod(const MixedLinkResult& result);

// Start (Out: result.startA, startK, startRule): the given start when
// startGiven, else the mean/sigma constants, or (1, 0) where they are not
// defined; A = 1 with fixA.
// Returns false (with whyNot, Out) when the chosen method has no stationary
// point; the other parts are then left as they are.
bool AnalyseMixedLink(const MixedLinkProblem& problem, LinkMethod chosen, bool startGiven, double startA,
                      double startK, MixedLinkResult& result, std::string& whyNot);

// Marks (Out: pairs[p].marked) the pairs whose leave-one-out A or K lies more
// than 3 sd of the other pairs' from the others' mean (and more than
// MARKING_FLOOR from it), with at least MARKING_MIN_PAIRS pairs.
void MarkPairs(std::vector<MixedPairOutcome>& pairs);
