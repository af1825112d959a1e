// The ability points and weights of a scale, the criteria of a mixed-format
// link and how one minimisation of them ended; what a link finds goes into the
// analysis record (linking/link_record.h).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

constexpr double MIXED_NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The ability points of one scale and their weights.
struct LinkGrid {
    std::vector<double> theta;
    std::vector<double> weight;
};

enum class CurveCriterion : std::int32_t { StockingLord, Haebara };

// Newton steps of one minimisation.
constexpr std::int32_t LINK_NEWTON_STEP_LIMIT = 200;

// How one minimisation ended.
struct MixedMinimum {
    double A = MIXED_NOT_A_NUMBER;
    double K = MIXED_NOT_A_NUMBER;
    double value = MIXED_NOT_A_NUMBER;
    std::int32_t iterations = 0;
    std::int32_t evaluations = 0;   // of the criterion (with its derivatives)
    bool converged = false;
    std::int32_t reachedMinimum = -1;   // the known minimum it was captured by, or -1
    // The criterion's Hessian and Gauss-Newton matrix (AA, AK, KK) at (A, K),
    // where the minimisation evaluated them there (else NaN).
    double hessian[3] = {MIXED_NOT_A_NUMBER, MIXED_NOT_A_NUMBER, MIXED_NOT_A_NUMBER};
    double gaussNewton[3] = {MIXED_NOT_A_NUMBER, MIXED_NOT_A_NUMBER, MIXED_NOT_A_NUMBER};
    std::string whyNot;
};
