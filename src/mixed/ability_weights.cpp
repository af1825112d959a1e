// The generated kinds of ability weights: a normal density over evenly spaced
// points, and Gauss-Hermite quadrature for a normal distribution.
#include "mixed/ability_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Newton's iteration on a Hermite node stops when a step is below this.
constexpr double HERMITE_NODE_TOLERANCE = 3e-14;
// Newton steps a node may take; from the starting guesses below a handful suffice.
constexpr std::int32_t HERMITE_NEWTON_STEPS = 100;

// The orthonormal Hermite polynomial of degree n at z, and its derivative, by the
// recursion p_{j+1} = z sqrt(2 / (j + 1)) p_j - sqrt(j / (j + 1)) p_{j-1},
// p_0 = pi^(-1/4); the derivative is sqrt(2 n) p_{n-1}.
void OrthonormalHermite(std::int32_t n, double z, double& value, double& derivative) {
    double current = 1.0 / std::sqrt(std::sqrt(std::numbers::pi));
    double previous = 0.0;
    for (std::int32_t j = 0; j < n; ++j) {
        const double next = z * std::sqrt(2.0 / (j + 1.0)) * current - std::sqrt(j / (j + 1.0)) * previous;
        previous = current;
        current = next;
    }
    value = current;
    derivative = std::sqrt(2.0 * n) * previous;
}

}  // namespace

AbilityWeights NormalAbilityWeights(std::int32_t points, double low, double high, double mean, double sd) {
    AbilityWeights weights;
    const double step = (high - low) / (points - 1);
    for (std::int32_t i = 0; i < points; ++i) {
        // Each point from its index, and the last exactly at high.
        const double theta = i == points - 1 ? high : low + i * step;
        const double z = (theta - mean) / sd;
        weights.theta.push_back(theta);
        weights.weight.push_back(std::exp(-0.5 * z * z) / (sd * std::sqrt(2.0 * std::numbers::pi)));
    }
    return weights;
}

AbilityWeights QuadratureAbilityWeights(std::int32_t points, double mean, double sd) {
    // The nodes x of the rule for exp(-x^2), largest first, found in symmetric
    // pairs by Newton's method from the usual asymptotic starting guesses; the
    // weight of a node is 2 / H'(x)^2 for the orthonormal polynomial H.
    const std::int32_t n = points;
    std::vector<double> node(n), weight(n);
    double z = 0.0;
    for (std::int32_t i = 0; i < (n + 1) / 2; ++i) {
        if (i == 0) {
            z = std::sqrt(2.0 * n + 1.0) - 1.85575 * std::pow(2.0 * n + 1.0, -0.16667);
        } else if (i == 1) {
            z -= 1.14 * std::pow(static_cast<double>(n), 0.426) / z;
        } else if (i == 2) {
            z = 1.86 * z - 0.86 * node[0];
        } else if (i == 3) {
            z = 1.91 * z - 0.91 * node[1];
        } else {
            z = 2.0 * z - node[i - 2];
        }
        double value = 0.0, derivative = 1.0;
        for (std::int32_t step = 0; step < HERMITE_NEWTON_STEPS; ++step) {
            OrthonormalHermite(n, z, value, derivative);
            const double previous = z;
            z = previous - value / derivative;
            if (std::fabs(z - previous) <= HERMITE_NODE_TOLERANCE) break;
        }
        OrthonormalHermite(n, z, value, derivative);
        // Subtle: the middle node of an odd rule is 0; the guess converges there to
        // a few ulps, which is set exactly so that the rule stays symmetric.
        if (2 * i + 1 == n) z = 0.0;
        node[i] = z;
        node[n - 1 - i] = -z;
        weight[i] = weight[n - 1 - i] = 2.0 / (derivative * derivative);
    }
    AbilityWeights weights;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        weights.theta.push_back(mean + std::numbers::sqrt2 * sd * node[i]);
        weights.weight.push_back(weight[i] / std::sqrt(std::numbers::pi));
    }
    return weights;
}
