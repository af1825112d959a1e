// The linking analysis: double-precision references computed from a finished
// run (its state and outcome) for the report and the picture of the link. It
// reads the run state and writes nothing.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "run/run_state.h"

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

struct CoefficientEstimate {
    double A = NOT_A_NUMBER;
    double K = NOT_A_NUMBER;
    double criterion = NOT_A_NUMBER;   // the method's own criterion at (A, K), where it has one
};

// One linking method's constants, or why it has none.
struct MethodResult {
    bool defined = false;
    std::string whyNot;                // when not defined
    CoefficientEstimate estimate;
    std::int32_t iterations = 0;       // iterative methods
};

// One pair of anchors as the criterion used it: parameters in the logistic
// metric, in the order a (or nominal slopes), locations (b, boundaries, or
// nominal intercepts), c.
struct AnchorPair {
    std::int32_t fromItem = 0;         // 1-based item numbers
    std::int32_t toItem = 0;
    std::vector<double> fromParameters;
    std::vector<double> toParameters;
    std::vector<std::string> flags;    // what cannot be right about the pair
    double leaveOutA = NOT_A_NUMBER;   // refined criterion minimised without this pair
    double leaveOutK = NOT_A_NUMBER;
    double share = NOT_A_NUMBER;       // its share of the criterion at the refined minimum
    bool marked = false;               // change beyond the drift threshold in A or K
};

struct JackknifeResult {
    bool defined = false;
    std::string whyNot;
    std::string method = "SL";
    std::int32_t n = 0;
    double seA = NOT_A_NUMBER;
    double seK = NOT_A_NUMBER;
    double thresholdA = NOT_A_NUMBER;  // 3 SE / sqrt(n - 1)
    double thresholdK = NOT_A_NUMBER;
};

struct StabilityResult {
    std::vector<CoefficientEstimate> minima;   // distinct minima, lowest first
    bool runIsLowest = false;
};

// Which parts to compute: the picture needs the refined minimum and the
// jackknife only.
struct AnalysisParts {
    bool methods = true;
    bool jackknife = true;
    bool stability = true;
    bool curves = false;
};

// What the picture of a link draws, in the metric of the TO test.
constexpr std::int32_t CURVE_POINT_COUNT = 161;   // theta from -4 to 4 in steps of 0.05

struct LinkCurves {
    std::vector<double> theta;                // CURVE_POINT_COUNT points, -4 to 4
    std::vector<double> to;                   // the TO anchors' expected score
    std::vector<double> fromBefore;           // the FROM anchors' with A = 1, K = 0
    std::vector<double> fromAfter;            // with the run's A and K (empty when not finite)
    std::vector<double> contributionBefore;   // the criterion's term at each grid point, A = 1, K = 0
    std::vector<double> contributionAfter;    // with the run's A and K (empty when not finite)
};

struct LinkAnalysis {
    std::vector<AnchorPair> pairs;
    MethodResult refined;              // the run's criterion to a stationary point
    MethodResult meanMean;
    MethodResult meanSigma;
    MethodResult haebara;
    MethodResult stockingLord;         // the refined minimum
    JackknifeResult jackknife;
    StabilityResult stability;
    LinkCurves curves;                 // when asked for
};

// The anchor pairs of a run with their parameters as the criterion used them
// (dichotomous: a, b, c; graded: a and the m - 1 boundaries; nominal: the m
// category slopes, then the m intercepts) and no flags: dichotomous and graded
// anchors paired by rank (the j-th FROM anchor number with the j-th TO anchor
// number), nominal FROM anchors with the TO item the run paired them with
// (toItem 0 and no TO parameters when that names no TO item).
std::vector<AnchorPair> AnchorPairs(const RunState& state);

// The curves of the picture of a complete run.
void ComputeLinkCurves(const RunState& state, LinkCurves& curves);

// The analysis of a complete run.
LinkAnalysis AnalyseLink(const RunState& state, const AnalysisParts& parts);

// The anchors' expected score at theta: the TO anchors (test TO_TEST) as stored,
// the FROM anchors carried onto the TO metric with (A, K). Dichotomous and graded:
// the run's expected score; nominal: the expected category number (categories
// scored 1 to m) summed over the paired anchors.
double AnchorExpectedScore(const RunState& state, std::int32_t test, double A, double K, double theta);
// The same at every one of thetas, in one pass over the anchors. On evenly
// spaced thetas (first + i*step, up to small residuals) each curve's
// exponentials advance by one multiplication a point, restarted from a direct
// exponential every 40 points: relative error below about 4e-14 of the value
// AnchorExpectedScore gives point by point.
std::vector<double> AnchorExpectedScores(const RunState& state, std::int32_t test, double A, double K,
                                         const std::vector<double>& thetas);

// The criterion's contribution at each grid point at (A, K): the term that the
// run's criterion averages over the points.
std::vector<double> CriterionContributions(const RunState& state, double A, double K);
