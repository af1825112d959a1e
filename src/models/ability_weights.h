// Ability points with their weights, for a population or a criterion: evenly
// spaced points weighted by a normal density, Gauss-Hermite quadrature for a
// normal distribution; the points and weights of a file are read by the link
// file's reader of theta,weight tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Limits on the number of points of the generated kinds.
constexpr std::int32_t MAX_NORMAL_POINTS = 10000;   // normal: points over a range
constexpr std::int32_t MAX_HERMITE_POINTS = 200;    // Gauss-Hermite: the rule holds to here

struct AbilityWeights {
    std::vector<double> theta;    // ascending for the generated kinds; a file's own order
    std::vector<double> weight;   // not normalised
};

// How the points and weights of a scale or a population are made: evenly
// spaced with weight 1, evenly spaced under the normal density, Gauss-Hermite
// quadrature for a normal distribution, or a file of points and weights.
enum class WeightsKind : std::int32_t { Uniform, Normal, Quadrature, File };

// Whether weights can weigh their points: their sum a finite number no smaller
// than the smallest normal double (so that no weight overflowed and not every
// one underflowed, and each weight over the sum is a finite number).
bool WeightsCanWeigh(const std::vector<double>& weight);

// points (2 or more) evenly spaced from low to high, the ends exactly.
std::vector<double> EvenlySpacedPoints(std::int32_t points, double low, double high);

// points (2 ... MAX_NORMAL_POINTS) evenly spaced from low to high (low < high),
// each weighted by the N(mean, sd^2) density there (sd > 0).
AbilityWeights NormalAbilityWeights(std::int32_t points, double low, double high, double mean, double sd);

// The points-point (1 ... MAX_HERMITE_POINTS) Gauss-Hermite rule for
// N(mean, sd^2): nodes mean + sqrt(2) sd x_i, weights w_i / sqrt(pi), so that the
// weights sum to 1 and every polynomial of degree below 2 points has its exact mean.
AbilityWeights QuadratureAbilityWeights(std::int32_t points, double mean, double sd);
