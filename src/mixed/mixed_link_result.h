// What a mixed-format link finds, without the items it links: the points and
// weights of a scale, the criterion, each method's constants, the jackknife over
// anchor pairs and the minima found from several starts.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis/pair_marking.h"

constexpr double MIXED_NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The ability points of one scale and their weights.
struct LinkGrid {
    std::vector<double> theta;
    std::vector<double> weight;
};

// Newton steps of one minimisation.
constexpr std::int32_t LINK_NEWTON_STEP_LIMIT = 200;

enum class CurveCriterion : std::int32_t { StockingLord, Haebara };

// How one minimisation ended.
struct MixedMinimum {
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    double value = MIXED_NOT_A_NUMBER;
    std::int32_t iterations = 0;
    std::int32_t evaluations = 0;   // of the criterion (with its gradient or not)
    bool converged = false;
    std::string whyNot;
};

// A method's A and K as carried from the covariance of the item estimates by
// the delta method: Var(A, K) = J Sigma J' with J their derivatives in the
// estimated parameters.
struct EstimationErrors {
    bool defined = false;
    std::string whyNot;
    double seA = MIXED_NOT_A_NUMBER;   // 0 with A held at 1
    double seK = MIXED_NOT_A_NUMBER;
    double covAK = MIXED_NOT_A_NUMBER;
};

// A method's constants, or why it has none.
struct MixedMethod {
    bool defined = false;
    std::string whyNot;
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    double criterion = MIXED_NOT_A_NUMBER;   // the method's own criterion (SL, HB)
    std::int32_t iterations = 0;
    EstimationErrors estimation;             // from the item estimates' covariances, where given
};

// A minimum as a method's constants: defined when it converged.
MixedMethod MethodOf(const MixedMinimum& minimum);

// Each anchor pair's part in the chosen method's jackknife.
struct MixedPairOutcome {
    double leaveOutA = MIXED_NOT_A_NUMBER;
    double leaveOutK = MIXED_NOT_A_NUMBER;
    // |leave-out - the other pairs' mean| in their standard deviations, and the
    // leave-out values that are not marked (the others' mean +- MARKING_FACTOR sd).
    double statisticA = MIXED_NOT_A_NUMBER;
    double statisticK = MIXED_NOT_A_NUMBER;
    double lowA = MIXED_NOT_A_NUMBER, highA = MIXED_NOT_A_NUMBER;
    double lowK = MIXED_NOT_A_NUMBER, highK = MIXED_NOT_A_NUMBER;
    double share = MIXED_NOT_A_NUMBER;   // its part of the criterion at the minimum (the parts add to 1)
    bool marked = false;
};

// Pairs are marked by the analysis's one rule (analysis/pair_marking.h) on their
// leave-one-out A and K; minima are one by the rule of analysis/link_policy.h.

struct MixedJackknife {
    bool defined = false;
    std::string whyNot;
    std::int32_t n = 0;
    double seA = MIXED_NOT_A_NUMBER;
    double seK = MIXED_NOT_A_NUMBER;
    bool marking = false;   // at least MARKING_MINIMUM_PAIRS pairs
};

// One start of the search for other minima and where it ended.
struct MixedStart {
    std::string label;
    double startA = MIXED_NOT_A_NUMBER;
    double startK = MIXED_NOT_A_NUMBER;
    MixedMinimum reached;
};

struct MixedStability {
    std::vector<MixedStart> starts;
    std::vector<MixedMinimum> minima;   // distinct minima found (the chosen method's among them), lowest first
    bool chosenIsLowest = false;
};

// The whole analysis of a link.
struct MixedLinkResult {
    MixedMethod meanMean;
    MixedMethod meanSigma;
    MixedMethod haebara;
    MixedMethod stockingLord;
    CurveCriterion chosen = CurveCriterion::StockingLord;
    double startA = 1.0;
    double startK = 0.0;
    std::string startRule;
    bool identified = true;   // false: A and K are not told apart by the chosen criterion
    std::vector<MixedPairOutcome> pairs;
    MixedJackknife jackknife;
    MixedStability stability;
    std::int64_t evaluations = 0;   // of the criteria, over every minimisation above
};

