// The characteristic-curve link of two mixed-format tests in double precision:
// the Stocking-Lord and Haebara criteria, one way or symmetric, on weighted
// ability points; their minimisation; mean/mean and mean/sigma; the jackknife
// over anchor pairs and the search for other minima.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linking/anchor_covariance.h"
#include "linking/exponentials_along.h"
#include "linking/link_record.h"
#include "linking/mixed_link_result.h"
#include "models/mixed_items.h"

// A program's own run that a link restates: whether it completed, its result
// (single precision) with its constants, and its rules in words: how it starts and stops, how it reads
// slopes and carries the FROM test, how the analysis's criterion differs from
// its own, the mark of its criterion among the methods and what each method's
// criterion compares. The record gives them as the setting's rules.
struct RestatedRun {
    bool complete = false;   // the run reached its result
    RunResult result;
    // The run's rules in words (points and criterion are the engine's, from the problem).
    SettingWords rules;
};

// What a link compares: the anchors in pairs (fromAnchors[p] with
// toAnchors[p], one model and category count a pair), the points of the TO
// scale and, for a symmetric link, of the FROM scale.
// Besides, what the record tells of the link: its title, each anchor's row in
// its table (1-based), the anchors left out and why, the items whose models
// their cells decided ("id model"), and each scale's points and weights in
// words.
struct MixedLinkProblem {
    std::string title;
    std::vector<MixedItem> fromAnchors;
    std::vector<MixedItem> toAnchors;
    std::vector<std::int32_t> fromRows;
    std::vector<std::int32_t> toRows;
    std::vector<std::string> excludedIds;
    std::vector<std::string> excludedReasons;
    std::vector<std::string> fromModelsFromCells;
    std::vector<std::string> toModelsFromCells;
    LinkGrid toGrid;
    LinkGrid fromGrid;
    // Each scale's points and weights in words, where their source names
    // their kind; an even grid of unit weights may have none.
    std::optional<std::string> toGridWords;
    std::string fromGridWords;
    // The numbers as their source holds them: single precision (a run's
    // tables, widened to double), and slopes in the logistic metric as read,
    // the items' D not part of the data. The metric each test's slopes were
    // read in.
    bool singlePrecision = false;
    bool logisticSlopes = false;
    SlopeMetric fromMetric = SlopeMetric::Logistic;
    SlopeMetric toMetric = SlopeMetric::Logistic;
    // Per pair: what cannot be right about its parameters (none: nothing).
    std::vector<std::vector<std::string>> pairFlags;
    bool symmetric = false;
    bool fixA = false;   // A held at 1
    CurveCriterion criterion = CurveCriterion::StockingLord;   // the one that carries the result
    bool startGiven = false;   // else the mean/sigma constants, or (1, 0) where they are not defined
    double startA = 1.0;
    double startK = 0.0;
    // A criterion beside the pairs, as the dialogue's run forms it: anchors in
    // the expected-score sums of the Stocking-Lord criterion but in no pair
    // (the FROM anchors beyond the TO anchors, and the other way round), the
    // categories of a polytomous item scored 1 to m instead of 0 to m - 1, each
    // criterion divided by divisor instead of the weights' sum (times the
    // categories for Haebara) where divisor is positive, and A held at heldA
    // with fixA. A TO anchor's categories beyond its FROM anchor's are not
    // compared, and those it lacks are compared with 0 (a TO item of no
    // categories: with nothing).
    std::vector<MixedItem> unpairedFrom;
    std::vector<MixedItem> unpairedTo;
    bool scoredFromOne = false;
    double divisor = 0.0;
    double heldA = 1.0;
    // Where not empty, the Stocking-Lord criterion is not computed and this
    // says why (nominal items scored by no one); with haebaraPerCategory off
    // Haebara's criterion is not divided by the categories.
    std::string stockingLordWhyNot;
    bool haebaraPerCategory = true;
    std::string unlinkable;   // where not empty, the way in has no link to make, and why
    // The program's own run that the link restates, where it restates one.
    std::optional<RestatedRun> run;
    // The first start of the check for other minima, where the way in has one
    // of its own (a run's start), and the run's exponent cut-offs, beyond
    // which a minimum is flagged (0: none).
    std::string checkStartLabel;
    double checkStartA = 1.0;
    double checkStartK = 0.0;
    double logisticCutOff = 0.0;
    double nominalCutOff = 0.0;
    bool withCurves = true;
    // The item estimates' covariances of each test, where given (the two
    // calibrations independent of each other).
    AnchorCovariance fromCovariance;
    AnchorCovariance toCovariance;
    DriftRequest drift;                     // the test of the anchors after the link
    std::vector<DriftRound> driftRounds;    // a purification's rounds before this link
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
    PointProgression progression;           // theta as a progression, where it is one
    std::vector<double> fixedScore;         // pair * points + i: the fixed item's expected score
    std::vector<double> fixedProbability;   // offset[pair] * points + i * categories[pair] + h
    // The anchors in no pair: those that move with (A, K), and at each point
    // the fixed ones' expected score with the categories' scoring offset.
    const std::vector<MixedItem>* movingUnpaired = nullptr;
    std::vector<double> fixedUnpaired;
};

// The moving items' argument at a point with its first and second
// derivatives in A and K.
template <class Real>
struct PointArgument {
    Real arg, A, K, AA, AK, KK;
};

template <class Real>
PointArgument<Real> PointArgumentAt(const LinkDirection& direction, std::int32_t i, Real A, Real K) {
    const Real theta = static_cast<Real>(direction.theta[static_cast<std::size_t>(i)]);
    PointArgument<Real> x;
    if (direction.ontoFrom) {
        x.arg = A * theta + K;
        x.A = theta;
        x.K = Real(1);
        x.AA = x.AK = x.KK = Real(0);
    } else {
        // u = (theta - K)/A: u_A = -u/A, u_K = -1/A, u_AA = 2u/A^2,
        // u_AK = 1/A^2, u_KK = 0.
        x.arg = (theta - K) / A;
        x.A = -x.arg / A;
        x.K = Real(-1) / A;
        x.AA = Real(-2) * x.A / A;
        x.AK = Real(1) / (A * A);
        x.KK = Real(0);
    }
    return x;
}

// A problem made ready for evaluation: its parts (PreparedLink below keeps
// its directions pointing into its own anchors).
struct PreparedLinkParts {
    std::vector<MixedItem> fromAnchors;
    std::vector<MixedItem> toAnchors;
    std::int32_t pairCount = 0;
    std::vector<std::int32_t> categories;   // per pair
    std::vector<std::int32_t> offset;       // per pair: the categories of the pairs before it
    std::int32_t categoryTotal = 0;
    std::int32_t largestCategoryCount = 2;  // the scratch of an evaluation holds this many categories
    // Per pair for its dichotomous items, of each direction's moving side
    // (0: the FROM anchors, 1: the TO anchors): D a, b and c.
    std::vector<std::uint8_t> dichotomous;
    std::vector<double> movingSlope[2], movingDifficulty[2], movingAsymptote[2];
    std::vector<LinkDirection> directions;  // one, or two when symmetric
    std::vector<MixedItem> unpairedFrom;
    std::vector<MixedItem> unpairedTo;
    bool fixA = false;
    double heldA = 1.0;
    double divisor = 0.0;                   // positive: every criterion's divisor
    bool haebaraPerCategory = true;
};

// A problem made ready for evaluation; it keeps a copy of the anchors. A copy
// or a move evaluates its own anchors, whatever becomes of the original.
struct PreparedLink : PreparedLinkParts {
    PreparedLink() = default;
    PreparedLink(const PreparedLink& other) : PreparedLinkParts(other) { PointIntoOwnAnchors(); }
    PreparedLink(PreparedLink&& other) noexcept : PreparedLinkParts(std::move(other)) { PointIntoOwnAnchors(); }
    PreparedLink& operator=(const PreparedLink& other) {
        PreparedLinkParts::operator=(other);
        PointIntoOwnAnchors();
        return *this;
    }
    PreparedLink& operator=(PreparedLink&& other) noexcept {
        PreparedLinkParts::operator=(std::move(other));
        PointIntoOwnAnchors();
        return *this;
    }
    // Each direction's moving anchors: the FROM anchors onto the TO scale, the
    // TO anchors onto the FROM scale.
    void PointIntoOwnAnchors() {
        for (LinkDirection& direction : directions) {
            direction.moving = direction.ontoFrom ? &toAnchors : &fromAnchors;
            direction.movingUnpaired = direction.ontoFrom ? &unpairedTo : &unpairedFrom;
        }
    }
};

// The divisor of method's criterion in direction with `categories` categories
// in its pairs.
double CriterionDivisor(const PreparedLink& link, const LinkDirection& direction, CurveCriterion method,
                        std::int32_t categories);

// Adds the unpaired moving anchors' expected score at arg and its first two
// derivatives in arg to score, slope and curvature (In/Out); p, dp, d2p are
// scratch of the link's largest category count.
template <class Real>
void AddUnpairedScores(const LinkDirection& direction, Real arg, Real* p, Real* dp, Real* d2p, Real& score,
                       Real& slope, Real& curvature);

void PrepareLink(const MixedLinkProblem& problem, PreparedLink& prepared);

// Puts item in place of side's (0: FROM, 1: TO) anchor of pair in a prepared
// link, as PrepareLink would have prepared it there; item has the pair's
// model and categories.
void PreparePairItem(PreparedLink& link, std::int32_t side, std::int32_t pair, const MixedItem& item);

// The category probabilities of a link's pairs given on any number type,
// both sides at every point of each direction: of items whose parameters are
// functions of other numbers (a common-scale item's of the coefficients of
// every form that holds it, an item's of its own estimates). Per direction,
// in LinkDirection's layout: the fixed items' probabilities and expected
// scores at the direction's points (as fixedProbability and fixedScore), and
// the moving items' probabilities, each item carried onto the direction's
// scale, at the same points.
template <class Real>
struct PairValuesOn {
    std::vector<std::vector<Real>> fixedProbability;
    std::vector<std::vector<Real>> fixedScore;
    std::vector<std::vector<Real>> movingProbability;
};

// values (Out) sized for link, every value 0.
template <class Real>
void PreparePairValues(const PreparedLink& link, PairValuesOn<Real>& values);

// Puts pair's fixed item and its moving item, carried onto the scale of
// direction, into values (In/Out) at direction's points; both have the pair's
// model and categories, and the fixed item's categories are compared as
// PreparePairItem compares them.
template <class Real, class Item>
void PutPairValues(const PreparedLink& link, std::size_t direction, std::int32_t pair, const Item& fixed,
                   const Item& moving, PairValuesOn<Real>& values);

// The value of method's criterion without pair excludedPair from the pairs'
// values, summed as EvaluateLinkCriterion sums the pairs' probabilities at
// (A, K); for a link with no anchors beside its pairs.
template <class Real>
Real LinkCriterionOfValues(const PreparedLink& link, CurveCriterion method, std::int32_t excludedPair,
                           const PairValuesOn<Real>& values);

// The criterion of method at (A, K) without pair excludedPair (-1: none),
// with its derivatives in A and K, on any number type:
//   SL: sum_i w_i [sum_j E_fixed,j(theta_i) - sum_j E_moving,j(arg_i)]^2 / sum_i w_i;
//   HB: sum_i w_i sum_j sum_h [P_fixed,jh(theta_i) - P_moving,jh(arg_i)]^2 /
//       (sum_i w_i * categories of the pairs);
// summed over the directions. The gradient and Hessian are analytic (the
// items' first and second derivatives in their argument, by the chain rule
// through arg = (theta - K)/A or A theta + K); gaussNewton is the Hessian's
// part of the squared residual derivatives. With fixA only K moves: the A
// entries of the gradient are 0 and the A row of both matrices that of the
// identity. The moving items' exponentials advance along evenly spaced points
// (linking/exponentials_along.h): the criterion then differs from one taken
// point by point in its last digits only.
template <class Real>
struct LinkCriterionAt {
    Real value = Real(0);
    Real gradient[2] = {Real(0), Real(0)};
    Real hessian[3] = {Real(0), Real(0), Real(0)};       // AA, AK, KK
    Real gaussNewton[3] = {Real(0), Real(0), Real(0)};
};
template <class Real>
LinkCriterionAt<Real> EvaluateLinkCriterion(const PreparedLink& link, CurveCriterion method, Real A, Real K,
                                            std::int32_t excludedPair);

// The value of EvaluateLinkCriterion, the same number, without the
// derivatives.
template <class Real>
Real LinkCriterionValue(const PreparedLink& link, CurveCriterion method, Real A, Real K, std::int32_t excludedPair);

// The value of EvaluateLinkCriterion; gradient and gaussNewton (Out, when not
// null) as it gives them (with fixA the Gauss-Newton matrix's A row 0).
template <class Real>
Real MixedCriterion(const PreparedLink& link, CurveCriterion method, Real A, Real K, std::int32_t excludedPair,
                    Real* gradient, Real* gaussNewton);

// The minimum of method's criterion without pair excludedPair from (startA,
// startK) to a stationary point: Newton steps on the analytic Hessian,
// Gauss-Newton where that is not positive definite, steepest descent where
// neither is, each with a backtracking line search that keeps A above 0. It
// ends converged only with a Newton step at the level of rounding, taken last:
// one within rounding of the coefficients, or a small one that no longer
// shrinks as Newton's steps do (the gradient's rounding); where the line
// search no longer sees the criterion fall near the point, the Newton steps are
// taken whole until then; a criterion that does not fall
// from the start, or a line search that stalls away from such a point, ends it
// unconverged with whyNot. With fixA only K moves. Without valueAtEnd the
// last Newton step is not evaluated (the minimum's value is then NaN): where
// only A and K are wanted, as in the jackknife.
// With knownMinima (not null) it ends at known minimum m (reachedMinimum) as
// soon as the start or a point about to be evaluated lies within
// CAPTURE_DISTANCE of it.
MixedMinimum MinimiseMixed(const PreparedLink& link, CurveCriterion method, std::int32_t excludedPair, double startA,
                           double startK, bool valueAtEnd = true,
                           const std::vector<CoefficientEstimate>* knownMinima = nullptr);

// Mean/mean and mean/sigma from the slopes D a of every dichotomous, GRM, GPCM
// and PCM anchor and every location (b, boundary, step) of those anchors; NRM
// anchors take no part. With fixA: A = 1 and K from the mean locations.
void MomentMethods(const PreparedLink& link, MethodResult& meanMean, MethodResult& meanSigma);

// Each pair's share (Out: pairs[p].share) of method's criterion at (A, K): SL
// the part of the squared score difference due to the pair's own score
// difference (it may be negative where the pair offsets the others), HB its
// own squared differences; the shares add to 1. None (NaN) where the
// criterion is at the rounding level (ROUNDING_LEVEL).
void PairShares(const PreparedLink& link, CurveCriterion method, double A, double K, std::vector<AnchorPair>& pairs);

// What the criterion's gradient at one point (A, K) is made of, for taking it
// again with one anchor changed: for each direction, its points' moving
// arguments and, per pair, the moving item's category probabilities and their
// slopes in the argument there; Stocking-Lord: each point's score difference
// and the moving score's slope with every pair (the anchors in no pair
// included); Haebara: each pair's part of the gradient. Sized as the prepared
// link's fixed probabilities.
struct LinkGradientParts {
    CurveCriterion method = CurveCriterion::StockingLord;
    double A = 1.0;
    double K = 0.0;
    struct Direction {
        std::vector<double> arg, argA, argK;          // per point
        std::vector<double> probability, slope;       // offset[pair] * points + i * categories[pair] + h
        std::vector<double> residual, scoreSlope;     // SL, per point
    };
    std::vector<Direction> directions;
    std::vector<double> pairGradient;                 // HB: pair * 2 + (0: A, 1: K), over the directions
    double gradient[2] = {0.0, 0.0};                  // HB: the whole gradient, the pairs' parts summed
};

void PrepareGradientParts(const PreparedLink& link, CurveCriterion method, double A, double K,
                          LinkGradientParts& parts);

// The gradient in (A, K) (Out: gradient[0], gradient[1]) of the criterion at
// parts' point with side's (0: FROM, 1: TO) anchor of pair replaced by item
// (of the pair's model and categories), every other anchor as prepared, on
// any number type (item a MixedItem, or an ItemOf that number type): only
// the pair's own terms are evaluated, at item alone (at the moving argument
// where side moves, at the fixed points where it is held), the others' from
// parts. With item's parameters carrying their derivatives in one parameter
// (DualNumber), the gradient carries its derivative in that parameter. With
// fixA the A entry is 0.
template <class Item, class Real>
void GradientWithPairItem(const PreparedLink& link, const LinkGradientParts& parts, std::int32_t side,
                          std::int32_t pair, const Item& item, Real* gradient);

// The Newton step (Out: stepA[p], stepK[p]) of method's criterion without
// pair p at (A, K), from its analytic gradient and Hessian there, for every
// pair in one pass; 0 where that Hessian is not positive definite. At the
// minimum with every pair it points to each leave-one-out minimum but for
// terms of the second order in the step.
void LeaveOutNewtonSteps(const PreparedLink& link, CurveCriterion method, double A, double K,
                         std::vector<double>& stepA, std::vector<double>& stepK);

// The minimum of method's criterion without each pair p (Out: minima[p], A
// and K; the value is not evaluated) from (A + stepA[p], K + stepK[p]), where
// (A, K) is the minimum with every pair and the steps LeaveOutNewtonSteps':
// Newton's method on a fourth-order expansion, at each point, of the criterion
// with every pair in the moving items' argument, less the pair's own part
// evaluated exactly; on the exact criterion (MinimiseMixed) where the pair's
// minimum lies beyond the expansion's reach. Returns the evaluations of the
// whole criterion made.
std::int64_t LeaveOutMinima(const PreparedLink& link, CurveCriterion method, double A, double K,
                            const std::vector<double>& stepA, const std::vector<double>& stepK,
                            std::vector<MixedMinimum>& minima);

// The whole analysis of a link into record (Out), filled by the engine alone:
// the setting and anchors, the moment methods, both criteria's minima from the
// start, identification, the jackknife over anchor pairs with their shares
// and marks, the check for other minima, the summary with every warning, and
// the curves of the picture. Returns false when the link gives no A and K
// (record.summary.whyNot says why: no stationary point, or A and K not
// identified); evaluations (Out, when not null): of the criteria, over every
// minimisation.
bool AnalyseMixedLink(const MixedLinkProblem& problem, LinkAnalysis& record, std::int64_t* evaluations = nullptr);

// The setting, its rules in words and the anchor pairs as the record shows
// them (Out: record's program, setting, pairs and run), from problem;
// startRule tells how the engine chose its start.
void DescribeLinkSetting(const MixedLinkProblem& problem, const std::string& startRule, LinkAnalysis& record);
