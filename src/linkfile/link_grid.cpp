// The ability points and weights of a link: evenly spaced (weight 1 or the
// normal density), Gauss-Hermite quadrature for a normal distribution, or a
// file of points and weights.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "linkfile/link_file.h"

namespace {

// Gauss-Hermite quadrature of this many points at most (the recurrence of the
// Hermite polynomials stays in range).
constexpr std::int32_t MAX_QUADRATURE_POINTS = 200;
constexpr std::int32_t MAX_NEWTON_STEPS = 100;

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

// Subtle: the nodes are the roots of the orthonormal Hermite polynomials,
// found by Newton's method from the asymptotic first guesses of the published
// algorithm (largest root first, each later guess from the roots before it);
// the weights for exp(-x^2) are 2 / H'(x)^2 in that normalisation. With
// theta = mean + sqrt(2) sd x and the weights divided by sqrt(pi) they
// integrate against N(mean, sd^2).
void GaussHermiteNormal(std::int32_t points, double mean, double sd, LinkGrid& grid) {
    const std::int32_t n = points;
    std::vector<double> x(n), w(n);
    const double piToMinusQuarter = std::pow(std::numbers::pi, -0.25);
    double z = 0.0;
    for (std::int32_t i = 0; i < (n + 1) / 2; ++i) {
        if (i == 0) {
            z = std::sqrt(2.0 * n + 1.0) - 1.85575 * std::pow(2.0 * n + 1.0, -0.16667);
        } else if (i == 1) {
            z -= 1.14 * std::pow(static_cast<double>(n), 0.426) / z;
        } else if (i == 2) {
            z = 1.86 * z - 0.86 * x[0];
        } else if (i == 3) {
            z = 1.91 * z - 0.91 * x[1];
        } else {
            z = 2.0 * z - x[i - 2];
        }
        double derivative = 0.0;
        for (std::int32_t step = 0; step < MAX_NEWTON_STEPS; ++step) {
            double p1 = piToMinusQuarter;
            double p2 = 0.0;
            for (std::int32_t j = 1; j <= n; ++j) {
                const double p3 = p2;
                p2 = p1;
                p1 = z * std::sqrt(2.0 / j) * p2 - std::sqrt((j - 1.0) / j) * p3;
            }
            derivative = std::sqrt(2.0 * n) * p2;
            const double previous = z;
            z = previous - p1 / derivative;
            if (std::fabs(z - previous) <= 1e-15 * std::max(1.0, std::fabs(z))) break;
        }
        x[i] = z;
        x[n - 1 - i] = -z;
        w[i] = 2.0 / (derivative * derivative);
        w[n - 1 - i] = w[i];
    }
    grid.theta.assign(n, 0.0);
    grid.weight.assign(n, 0.0);
    // Ascending order of theta.
    for (std::int32_t i = 0; i < n; ++i) {
        grid.theta[i] = mean + std::numbers::sqrt2 * sd * x[n - 1 - i];
        grid.weight[i] = w[n - 1 - i] / std::sqrt(std::numbers::pi);
    }
    if (n % 2 == 1) grid.theta[n / 2] = mean;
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
