// A network of forms linked onto one base form: the direct links (each a
// two-test link of the one engine, in the direction a path runs), the paths
// and their compositions, each form's coefficients onto the base (a chain's
// path, or the bisector of several paths), the checks of the network (closed
// paths against the identity, forms reached by several paths side by side),
// and the anchors' standard errors of every one of them (each link's jackknife,
// carried by the delta method; the links' anchors are taken as independent).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "equating/equating_result.h"
#include "linking/anchor_covariance.h"
#include "linking/link_record.h"
#include "linking/mixed_link_result.h"

// Paths of a form to the base that the network considers when none are given
// (every simple path, shortest first): an average over more is refused, a
// comparison of more is cut to this many.
constexpr std::int32_t MAX_FORM_PATHS = 16;
// Closed paths checked; a network with more checks the first this many.
constexpr std::int32_t MAX_CYCLES = 64;

// theta_onto = A theta + K with the anchors' covariance of (A, K), and its
// derivatives in the coefficients of every direct link (jacobian[l] = dA/da,
// dA/dk, dK/da, dK/dk of link l); where forms have covariances of their item
// estimates, the covariance of (A, K) from them (estimation).
struct NetworkCoefficients {
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    bool seDefined = false;   // every link it rests on has a jackknife
    double varA = MIXED_NOT_A_NUMBER;
    double varK = MIXED_NOT_A_NUMBER;
    double covAK = MIXED_NOT_A_NUMBER;
    std::vector<std::array<double, 4>> jacobian;
    // Derivatives in the forms' parameters that no link carries (the joint
    // way's): per form, over the rows of its covariance (empty: none).
    std::vector<std::vector<double>> itemDA, itemDK;
    bool estimationDefined = false;   // some form has a covariance
    double estimationVarA = MIXED_NOT_A_NUMBER;
    double estimationVarK = MIXED_NOT_A_NUMBER;
    double estimationCovAK = MIXED_NOT_A_NUMBER;
};

// A test of the network on chi-squared: a closed path against the identity,
// or a form's paths against each other.
struct NetworkTest {
    bool defined = false;
    std::string whyNot;
    double statistic = MIXED_NOT_A_NUMBER;
    std::int32_t df = 0;
    double p = MIXED_NOT_A_NUMBER;
};

// The part of a direct link's A and K due to one form's item estimates: the
// derivatives of A and K in each parameter of the form's covariance that the
// link uses (its row there).
struct LinkSensitivity {
    std::int32_t form = -1;            // -1: the form has no covariance
    std::vector<std::size_t> rows;
    std::vector<double> dA, dK;
};

// Two forms whose tables share anchors (by id, or as [[links]] names them).
struct NetworkEdge {
    std::int32_t first = 0;    // form indexes, first < second in the file's order
    std::int32_t second = 0;
    std::int32_t anchors = 0;
    bool given = false;        // a [[links]] table sets its anchors
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;   // the anchors: first's item, second's item
};

// One direct link: form `from` onto form `to`'s scale, as a two-test link.
struct NetworkLink {
    std::int32_t from = 0;
    std::int32_t to = 0;
    LinkAnalysis record;             // the two-test link's record
    double A = MIXED_NOT_A_NUMBER;   // what to use of it
    double K = MIXED_NOT_A_NUMBER;
    LinkSensitivity sensitivity[2];  // through its FROM form's estimates, its TO form's
    NetworkCoefficients direct;      // its A and K as a composition of itself, with both kinds of error
    bool seDefined = false;          // the jackknife's covariance of (A, K)
    double varA = MIXED_NOT_A_NUMBER, varK = MIXED_NOT_A_NUMBER, covAK = MIXED_NOT_A_NUMBER;
};

// A path of forms, each step the direct link from one form onto the next.
struct NetworkPath {
    std::vector<std::int32_t> forms;
    std::vector<std::int32_t> links;   // per step: index into the record's links
    NetworkCoefficients coefficients;  // the first form onto the last
};

// One form onto the base: its paths and the coefficients taken.
struct NetworkFormResult {
    std::vector<std::int32_t> paths;   // the paths it is built on (chain: one)
    NetworkCoefficients coefficients;
    // The paths compared in the drift check (the built ones first), and whether
    // the form has more simple paths to the base than were compared.
    std::vector<std::int32_t> comparedPaths;
    bool morePaths = false;
    NetworkTest drift;                 // the compared paths' equality
    std::vector<double> weights;       // the average's weights of its paths (they add to 1)
};

// A comparison of the network: a closed path against the identity, or a
// form's paths against each other. No test is made (the forms carry no
// covariances of their item estimates): the coefficients stand side by side
// with their anchors' standard errors.
struct NetworkCycle {
    std::int32_t path = 0;   // index into the record's paths (first form = last)
    NetworkTest test;        // against the identity
};

struct NetworkRecord {
    std::string programName;
    std::string programVersion;
    std::string title;
    std::string fileName;
    std::int32_t base = 0;
    bool average = false;
    bool joint = false;        // every form at once
    // joint: by Haberman's least squares, else by the sum of each form's
    // jointCriterion against the common scale
    bool jointHaberman = true;
    CurveCriterion jointCriterion = CurveCriterion::StockingLord;
    std::int32_t commonItems = 0;   // the joint way's items in two or more forms
    // The joint way's jackknife: every form's A and K without each common item.
    std::vector<std::vector<double>> jointLeaveA, jointLeaveK;
    std::vector<std::string> formIds;
    std::vector<std::string> formFiles;
    std::vector<std::int32_t> formItemCounts;
    std::vector<NetworkEdge> edges;
    // Each form's covariance of its item estimates over every item it names
    // (given false: its items taken as known without error).
    std::vector<AnchorCovariance> covariances;
    bool weighted = false;   // the average's weights minimise the trace of Var(A, K) from the estimates
    std::vector<NetworkLink> links;
    std::vector<NetworkPath> paths;
    std::vector<NetworkFormResult> forms;   // per form; the base's is (1, 0)
    std::vector<NetworkCycle> cycles;
    bool moreCycles = false;
    std::vector<std::string> warnings;
    // The picture's curves: each form's test characteristic curve on the base
    // scale (the form's items carried by its coefficients).
    std::vector<double> curveTheta;
    std::vector<std::vector<double>> formCurves;
    bool equatingPresent = false;
    std::int32_t equateFrom = 0;
    std::int32_t equateTo = 0;
    double equateA = MIXED_NOT_A_NUMBER;   // from's scale onto to's
    double equateK = MIXED_NOT_A_NUMBER;
    NetworkCoefficients equateCoefficients;
    EquatingResult equating;
};

// ---- The composition (no files) ----------------------------------------------

// The coefficients of one direct link as a composition of itself.
NetworkCoefficients DirectCoefficients(const std::vector<NetworkLink>& links, std::int32_t link);

// The path's steps composed: theta_last = A theta_first + K with
// A = prod a_s, K_s = a_s K_(s-1) + k_s.
NetworkCoefficients ComposePath(const std::vector<NetworkLink>& links, const std::vector<std::int32_t>& steps);

// The bisector of several coefficients of one form: A = sum w_p A_p / sum w_p,
// K likewise, with w_p = (1 + A_p^2)^(-1/2), with its derivatives (its
// covariance is left to AnchorChoiceCovariance).
NetworkCoefficients BisectorAverage(const std::vector<const NetworkCoefficients*>& parts);

// One form onto another's scale from both forms' coefficients onto the base
// (onto: the form's, base: the other's): theta_other = (A_f theta + K_f - K_t) / A_t,
// with its derivatives (its covariance is left to AnchorChoiceCovariance).
NetworkCoefficients RelativeCoefficients(const NetworkCoefficients& onto, const NetworkCoefficients& base);

// The anchors' covariance of c (its varA, varK, covAK, seDefined) from the
// links' jackknives: sum over the links of J_l V_l J_l'.
void AnchorChoiceCovariance(const std::vector<NetworkLink>& links, NetworkCoefficients& c);

// The covariance of (A, K) of c from the forms' item estimates (Out: c's
// estimation fields): sum over the forms g of G_g Sigma_g G_g', G_g the
// derivatives of c in form g's parameters through every link (each form's
// covariance counted once however many links it enters).
void EstimationCovariance(const NetworkRecord& record, NetworkCoefficients& c);

// The derivatives (Out: dA, dK, over the rows of record.covariances[form]) of
// c's A and K in form's estimated parameters.
void EstimationGradient(const NetworkRecord& record, const NetworkCoefficients& c, std::int32_t form,
                        std::vector<double>& dA, std::vector<double>& dK);

// The composition of parts with fixed weights (adding to 1), with its derivatives.
NetworkCoefficients WeightedAverage(const std::vector<const NetworkCoefficients*>& parts,
                                    const std::vector<double>& weights);

// The weights of parts (adding to 1) that minimise the trace of the
// estimation covariance of their weighted average: u = C^-1 1 / 1' C^-1 1
// with C_pq = trace Cov(theta_p, theta_q); empty when C is singular.
std::vector<double> TraceWeights(const NetworkRecord& record, const std::vector<const NetworkCoefficients*>& parts);

// The Wald test of a closed path against the identity: (A - 1, K) V^-1 (A - 1, K)'
// on chi-squared with 2 degrees of freedom, V the estimation covariance.
NetworkTest IdentityTest(const NetworkCoefficients& c);

// The Wald test of the equality of parts (two or more): the differences of
// each from the first, d' V^-1 d on chi-squared with 2 (n - 1) degrees of
// freedom, V their estimation covariance.
NetworkTest EqualityTest(const NetworkRecord& record, const std::vector<const NetworkCoefficients*>& parts);

// The upper tail of chi-squared with df (even) degrees of freedom at x.
double ChiSquaredTail(double x, std::int32_t df);

// ---- The graph (no files) ----------------------------------------------------

// The shortest path of every form to base over edges (a path of as many steps
// through more anchors wins; then the one whose forms come first in the
// file): parent[f] is the next form on f's path (-1 for the base and for a
// form that reaches no base).
std::vector<std::int32_t> ShortestPaths(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                        std::int32_t base);

// Every simple path from form to base, shortest first (then more anchors),
// at most limit of them; more (Out) when there were others.
std::vector<std::vector<std::int32_t>> SimplePaths(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                                   std::int32_t form, std::int32_t base, std::int32_t limit,
                                                   bool& more);

// Every simple closed path of three or more forms, once each: started at its
// form nearest the base (steps; then the file's order) and run first towards
// the neighbour that comes first in the file, the start repeated at the end;
// nearest the base first, then the shorter; at most limit of them, more (Out)
// when there were others.
std::vector<std::vector<std::int32_t>> ClosedPaths(std::int32_t formCount, const std::vector<NetworkEdge>& edges,
                                                   std::int32_t base, std::int32_t limit, bool& more);

// The anchors of the edge of forms a and b (0 when none joins them).
std::int32_t EdgeAnchors(const std::vector<NetworkEdge>& edges, std::int32_t a, std::int32_t b);
