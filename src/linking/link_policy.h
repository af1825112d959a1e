// The rules of a link's analysis that both ways in follow: when the jackknife
// is computed, where the check for other minima starts, when two minima are
// one, when methods disagree and when A and K are not told apart. The link
// engine takes them from here alone, for both ways in.
#pragma once

#include <cmath>
#include <cstdint>

// The jackknife over anchor pairs needs at least this many pairs: with two,
// each leave-one-out estimate rests on one item.
constexpr std::int32_t JACKKNIFE_MINIMUM_PAIRS = 3;

// The check for other minima starts from the link's own start, the moment
// methods' constants, the identity and a spread around the minimum: A times
// each factor, K plus each shift.
constexpr double SPREAD_A[] = {0.7, 1.0, 1.4};
constexpr double SPREAD_K[] = {-1.0, 0.0, 1.0};
// Starts this close (relative) are one start.
constexpr double SAME_START = 1e-12;
// Minima this close (relative in each coefficient) are one minimum.
constexpr double SAME_MINIMUM = 1e-5;
// A minimisation of the check for other minima that comes this close
// (relative in each coefficient) to a minimum already found is on its way to it
// and ends there.
constexpr double CAPTURE_DISTANCE = 2e-2;
// The minimum that carries the result is the lowest unless another is lower by
// more than this fraction of it.
constexpr double LOWER_MARGIN = 1e-9;

// Methods whose A or K differ by more than this many standard errors, and by
// more than DISAGREEMENT_FLOOR (relative: below the four decimals of the
// listing), disagree.
constexpr double DISAGREEMENT_FACTOR = 3.0;
constexpr double DISAGREEMENT_FLOOR = 1e-4;

// Criteria at or below this are at the rounding level of the double criterion:
// no pair's share of them is told.
constexpr double ROUNDING_LEVEL = 1e-12;

// A 2 x 2 curvature whose determinant is at most this fraction of the product
// of its diagonal does not tell A and K apart.
constexpr double SINGULAR_DETERMINANT = 1e-10;

// Fewer weighted ability points than this cannot tell A and K apart.
constexpr std::int32_t IDENTIFYING_POINTS = 3;

// True when x and y are within tolerance of each other relative to 1 + |y|.
inline bool WithinRelative(double x, double y, double tolerance) {
    return std::fabs(x - y) <= tolerance * (1.0 + std::fabs(y));
}

// True when method's (A, K) lies apart from the carrier's by more than
// DISAGREEMENT_FACTOR standard errors and DISAGREEMENT_FLOOR in A (unless A is
// held) or in K.
inline bool MethodsDisagree(double A, double K, double carrierA, double carrierK, double seA, double seK,
                            bool holdA) {
    const auto apart = [](double x, double y, double se) {
        return std::fabs(x - y) > DISAGREEMENT_FACTOR * se && std::fabs(x - y) > DISAGREEMENT_FLOOR * (1.0 + std::fabs(y));
    };
    return (!holdA && apart(A, carrierA, seA)) || apart(K, carrierK, seK);
}
