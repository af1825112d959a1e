// The ability points and weights of a link: evenly spaced (weight 1 or the
// normal density), Gauss-Hermite quadrature for a normal distribution, or a
// file of points and weights.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "linkfile/link_file.h"

namespace {

// Gauss-Hermite quadrature of this many points at most (the recurrence of the
// Hermite polynomials stays in range).
constexpr std::int32_t MAX_QUADRATURE_POINTS = 200;
constexpr std::int32_t MAX_QL_STEPS = 60;

[[noreturn]] void GridFault(const std::string& linkFile, const SourcePlace& place, const std::string& what) {
    throw LinkFileError{linkFile, place.line, place.column, what};
}

void ReadWeightsFile(const std::string& fileName, LinkGrid& grid) {
    CsvRows csv;
    ReadCsvRows(fileName, csv);
    const std::int32_t thetaColumn = FindColumn(csv.rows[0], "theta");
    const std::int32_t weightColumn = FindColumn(csv.rows[0], "weight");
    if (thetaColumn < 0 || weightColumn < 0) {
        throw LinkFileError{fileName, csv.line[0], 1, "the header needs the columns theta and weight"};
    }
    double total = 0.0;
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        double theta = 0.0;
        double weight = 0.0;
        if (!CellNumber(csv, row, thetaColumn, theta)) {
            throw LinkFileError{fileName, csv.line[row], thetaColumn + 1, "the point needs a theta"};
        }
        if (!CellNumber(csv, row, weightColumn, weight)) {
            throw LinkFileError{fileName, csv.line[row], weightColumn + 1, "the point needs a weight"};
        }
        if (weight < 0.0) throw LinkFileError{fileName, csv.line[row], weightColumn + 1, "a weight must not be below 0"};
        grid.theta.push_back(theta);
        grid.weight.push_back(weight);
        total += weight;
    }
    if (grid.theta.size() < static_cast<std::size_t>(MIN_LINK_POINTS) ||
        grid.theta.size() > static_cast<std::size_t>(MAX_LINK_POINTS)) {
        throw LinkFileError{fileName, csv.line.back(), 1,
                            "the file gives " + std::to_string(grid.theta.size()) + " points; " +
                                std::to_string(MIN_LINK_POINTS) + " to " + std::to_string(MAX_LINK_POINTS) +
                                " are allowed"};
    }
    if (!(total > 0.0) || !std::isfinite(total)) {
        throw LinkFileError{fileName, csv.line[0], weightColumn + 1, "the weights must have a finite sum above 0"};
    }
}

}  // namespace

// Subtle: Golub and Welsch's rule. The nodes of the standard normal are the
// eigenvalues of the Jacobi matrix of the monic Hermite polynomials (zero
// diagonal, off-diagonal sqrt(1), ..., sqrt(n - 1)), the weights the squared
// first components of its unit eigenvectors. The eigenvalues come from
// implicit QL steps with Wilkinson shifts, carrying only the first row of the
// eigenvector matrix through the rotations.
void GaussHermiteNormal(std::int32_t points, double mean, double sd, LinkGrid& grid) {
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
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            std::int32_t i = m - 1;
            for (; i >= l; --i) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = std::hypot(f, g);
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
}

void MakeLinkGrid(const GridSection& section, const std::string& linkFile, LinkGrid& grid) {
    grid = LinkGrid{};
    if (!section.weightsFile.empty()) {
        ReadWeightsFile(section.weightsFile, grid);
        return;
    }
    if (section.weights == "quadrature") {
        if (section.points > MAX_QUADRATURE_POINTS) {
            GridFault(linkFile, section.pointsPlace,
                      "quadrature takes at most " + std::to_string(MAX_QUADRATURE_POINTS) + " points");
        }
        GaussHermiteNormal(section.points, section.mean, section.sd, grid);
        return;
    }
    const std::int32_t n = section.points;
    for (std::int32_t i = 0; i < n; ++i) {
        // The ends exactly, the points between by their fraction of the range.
        const double theta = i == n - 1 ? section.high
                                        : section.low + (section.high - section.low) * i / static_cast<double>(n - 1);
        double weight = 1.0;
        if (section.weights == "normal") {
            const double z = (theta - section.mean) / section.sd;
            weight = std::exp(-0.5 * z * z) / (section.sd * std::sqrt(2.0 * std::numbers::pi));
        }
        grid.theta.push_back(theta);
        grid.weight.push_back(weight);
    }
    double total = 0.0;
    for (double w : grid.weight) total += w;
    if (!(total > 0.0)) {
        GridFault(linkFile, section.sdPlace, "the normal weights vanish on every point of the range");
    }
}
