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
#include "analysis/link_record.h"
#include "linkfile/link_file.h"
#include "options/options.h"

// Paths of a form to the base that the network considers when none are given
// (every simple path, shortest first): an average over more is refused, a
// comparison of more is cut to this many.
constexpr std::int32_t MAX_FORM_PATHS = 16;
// Closed paths checked; a network with more checks the first this many.
constexpr std::int32_t MAX_CYCLES = 64;

// theta_onto = A theta + K with the anchors' covariance of (A, K), and its
// derivatives in the coefficients of every direct link (jacobian[l] = dA/da,
// dA/dk, dK/da, dK/dk of link l).
struct NetworkCoefficients {
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    bool seDefined = false;   // every link it rests on has a jackknife
    double varA = MIXED_NOT_A_NUMBER;
    double varK = MIXED_NOT_A_NUMBER;
    double covAK = MIXED_NOT_A_NUMBER;
    std::vector<std::array<double, 4>> jacobian;
};

// Two forms whose tables share anchors (by id, or as [[links]] names them).
struct NetworkEdge {
    std::int32_t first = 0;    // form indexes, first < second in the file's order
    std::int32_t second = 0;
    std::int32_t anchors = 0;
    bool given = false;        // a [[links]] table sets its anchors
};

// One direct link: form `from` onto form `to`'s scale, as a two-test link.
struct NetworkLink {
    std::int32_t from = 0;
    std::int32_t to = 0;
    LinkInputs inputs;
    LinkAnalysis record;             // the two-test link's record
    double A = MIXED_NOT_A_NUMBER;   // what to use of it
    double K = MIXED_NOT_A_NUMBER;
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
};

// A comparison of the network: a closed path against the identity, or a
// form's paths against each other. No test is made (the forms carry no
// covariances of their item estimates): the coefficients stand side by side
// with their anchors' standard errors.
struct NetworkCycle {
    std::int32_t path = 0;   // index into the record's paths (first form = last)
};

struct NetworkRecord {
    std::string title;
    std::string fileName;
    std::int32_t base = 0;
    bool average = false;
    std::vector<std::string> formIds;
    std::vector<std::string> formFiles;
    std::vector<std::int32_t> formItemCounts;
    std::vector<NetworkEdge> edges;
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
// covariance is left to AnchorCovariance).
NetworkCoefficients BisectorAverage(const std::vector<const NetworkCoefficients*>& parts);

// One form onto another's scale from both forms' coefficients onto the base
// (onto: the form's, base: the other's): theta_other = (A_f theta + K_f - K_t) / A_t,
// with its derivatives (its covariance is left to AnchorCovariance).
NetworkCoefficients RelativeCoefficients(const NetworkCoefficients& onto, const NetworkCoefficients& base);

// The anchors' covariance of c (its varA, varK, covAK, seDefined) from the
// links' jackknives: sum over the links of J_l V_l J_l'.
void AnchorCovariance(const std::vector<NetworkLink>& links, NetworkCoefficients& c);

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

// ---- The writers -------------------------------------------------------------

std::string NetworkText(const NetworkRecord& record);
std::string NetworkJson(const NetworkRecord& record);
std::string NetworkSvg(const NetworkRecord& record);

// The link command on a network file (options.linkFile), with the options'
// outputs besides its [output]. Returns the exit status.
std::int32_t RunNetworkCommand(const ProgramOptions& options);
