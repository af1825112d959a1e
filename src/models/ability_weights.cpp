// The generated kinds of ability weights: evenly spaced points, a normal
// density over them, and Gauss-Hermite quadrature for a normal distribution.
#include "models/ability_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "mathlib/exponential.h"
#include "mathlib/hypotenuse.h"

namespace {

// Implicit QL steps an eigenvalue of the Jacobi matrix may take.
constexpr std::int32_t MAX_QL_STEPS = 60;

}  // namespace

bool WeightsCanWeigh(const std::vector<double>& weight) {
    double total = 0.0;
    for (double w : weight) total += w;
    return std::isfinite(total) && total >= std::numeric_limits<double>::min();
}

std::vector<double> EvenlySpacedPoints(std::int32_t points, double low, double high) {
    std::vector<double> theta;
    for (std::int32_t i = 0; i < points; ++i) {
        // The ends exactly, the points between by their fraction of the range.
        theta.push_back(i == points - 1 ? high : low + (high - low) * i / static_cast<double>(points - 1));
    }
    return theta;
}

AbilityWeights NormalAbilityWeights(std::int32_t points, double low, double high, double mean, double sd) {
    AbilityWeights weights;
    weights.theta = EvenlySpacedPoints(points, low, high);
    for (const double theta : weights.theta) {
        const double z = (theta - mean) / sd;
        weights.weight.push_back(Exponential(-0.5 * z * z) / (sd * std::sqrt(2.0 * std::numbers::pi)));
    }
    return weights;
}

// Subtle: Golub and Welsch's rule. The nodes of the standard normal are the
// eigenvalues of the Jacobi matrix of the monic Hermite polynomials (zero
// diagonal, off-diagonal sqrt(1), ..., sqrt(n - 1)), the weights the squared
// first components of its unit eigenvectors. The eigenvalues come from
// implicit QL steps with Wilkinson shifts, carrying only the first row of the
// eigenvector matrix through the rotations.
AbilityWeights QuadratureAbilityWeights(std::int32_t points, double mean, double sd) {
    const std::int32_t n = points;
    std::vector<double> d(n, 0.0), e(n, 0.0), first(n, 0.0);
    for (std::int32_t i = 0; i + 1 < n; ++i) e[i] = std::sqrt(static_cast<double>(i + 1));
    first[0] = 1.0;
    for (std::int32_t l = 0; l < n; ++l) {
        for (std::int32_t iteration = 0; iteration < MAX_QL_STEPS; ++iteration) {
            std::int32_t m = l;
            while (m + 1 < n && std::fabs(e[m]) > 1e-16 * (std::fabs(d[m]) + std::fabs(d[m + 1]))) ++m;
            if (m == l) break;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = Hypotenuse(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            std::int32_t i = m - 1;
            for (; i >= l; --i) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = Hypotenuse(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                const double rotated = first[i + 1];
                first[i + 1] = s * first[i] + c * rotated;
                first[i] = c * first[i] - s * rotated;
            }
            if (r == 0.0 && i >= l) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        }
    }
    std::vector<std::int32_t> order(n);
    for (std::int32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) { return d[x] < d[y]; });
    AbilityWeights grid;
    grid.theta.assign(n, 0.0);
    grid.weight.assign(n, 0.0);
    double total = 0.0;
    for (std::int32_t i = 0; i < n; ++i) total += first[i] * first[i];
    for (std::int32_t i = 0; i < n; ++i) {
        // The nodes lie symmetrically about 0: each half from the positive one.
        const std::int32_t mirror = order[n - 1 - i];
        const double x = i < n / 2 ? -d[mirror] : (n % 2 == 1 && i == n / 2 ? 0.0 : d[order[i]]);
        grid.theta[i] = mean + sd * x;
        grid.weight[i] = first[order[i]] * first[order[i]] / total;
    }
    return grid;
}
