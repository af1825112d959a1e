// The errors of a network from its forms' item estimates: the derivatives of
// any composition in each form's parameters through every link it rests on,
// their covariance with each form's covariance counted once, the weights that
// minimise it for an average, and the Wald tests of the checks.
#include <cmath>

#include "network/network.h"

namespace {

// The derivatives of x and y in every form's parameters (Out: per form).
struct FormGradients {
    // Both are indexed by form, then by row of that form's covariance. A form that moves neither
    // coefficient holds zeros, so two compositions' gradients always match in size.
    std::vector<std::vector<double>> dA, dK;
};

FormGradients GradientsOf(const NetworkRecord& record, const NetworkCoefficients& c) {
    FormGradients g;
    for (std::size_t f = 0; f < record.covariances.size(); ++f) {
        g.dA.emplace_back();
        g.dK.emplace_back();
        EstimationGradient(record, c, static_cast<std::int32_t>(f), g.dA.back(), g.dK.back());
    }
    return g;
}

// x' Sigma y over one form's covariance (row-major, n x n).
double Quadratic(const std::vector<double>& x, const std::vector<double>& matrix, const std::vector<double>& y) {
    // The size comes from x alone, so y must be as long and matrix must hold n * n entries. An
    // empty x gives 0.
    const std::size_t n = x.size();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] == 0.0) continue;
        double row = 0.0;
        for (std::size_t j = 0; j < n; ++j) row += matrix[i * n + j] * y[j];
        sum += x[i] * row;
    }
    return sum;
}

// Cov(x, y) (Out: v, AA, AK, KA, KK) from the forms' estimates.
void CrossCovariance(const NetworkRecord& record, const FormGradients& x, const FormGradients& y, double v[4]) {
    v[0] = v[1] = v[2] = v[3] = 0.0;
    // Forms are taken as independent of each other, so their terms simply add and no cross-form
    // term appears. A form used by several links still enters once, because its gradient is
    // already summed over those links.
    for (std::size_t f = 0; f < record.covariances.size(); ++f) {
        const AnchorCovariance& covariance = record.covariances[f];
        // A form without a covariance adds nothing, as if its parameters were known exactly.
        if (!covariance.given) continue;
        v[0] += Quadratic(x.dA[f], covariance.matrix, y.dA[f]);
        v[1] += Quadratic(x.dA[f], covariance.matrix, y.dK[f]);
        v[2] += Quadratic(x.dK[f], covariance.matrix, y.dA[f]);
        v[3] += Quadratic(x.dK[f], covariance.matrix, y.dK[f]);
    }
}

bool AnyCovariance(const NetworkRecord& record) {
    for (const AnchorCovariance& covariance : record.covariances) {
        if (covariance.given) return true;
    }
    return false;
}

// Solves V z = d for the symmetric positive definite V (n x n, row-major) by
// Cholesky; false where V is not positive definite (to a relative 1e-12).
bool SolvePositiveDefinite(std::vector<double> V, std::vector<double> d, std::size_t n, std::vector<double>& z) {
    // The largest diagonal entry sets the scale of the pivot test, so the test does not depend on
    // the units of V.
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(V[i * n + i]));
    for (std::size_t j = 0; j < n; ++j) {
        double diagonal = V[j * n + j];
        for (std::size_t k = 0; k < j; ++k) diagonal -= V[j * n + k] * V[j * n + k];
        // Written as a negation so that a NaN pivot fails too. For V = (1, 1; 1, 1) the second
        // pivot is 1 - 1 = 0 and the solve is refused; an all-zero V fails at its first pivot.
        if (!(diagonal > 1e-12 * largest)) return false;
        // L overwrites the lower triangle of V, which is a by-value copy, as is d; the caller's
        // matrix and vector stay intact.
        V[j * n + j] = std::sqrt(diagonal);
        for (std::size_t i = j + 1; i < n; ++i) {
            double entry = V[i * n + j];
            for (std::size_t k = 0; k < j; ++k) entry -= V[i * n + k] * V[j * n + k];
            V[i * n + j] = entry / V[j * n + j];
        }
    }
    // L y = d, then L' z = y.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) d[i] -= V[i * n + k] * d[k];
        d[i] /= V[i * n + i];
    }
    // The unsigned index is tested before it is decremented, so the loop ends after row 0. V[k * n
    // + i] reads L by column, which is L'.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k) d[i] -= V[k * n + i] * d[k];
        d[i] /= V[i * n + i];
    }
    z = d;
    return true;
}

// The statistic is d' V^-1 d, got by solving V z = d instead of inverting V. With V = diag(0.04,
// 0.01) and d = (0.2, 0.1), z = (5, 10), the statistic is 1 + 1 = 2 on 2 degrees of freedom, and p
// = exp(-1), about 0.37.
NetworkTest WaldTest(const std::vector<double>& V, const std::vector<double>& d) {
    NetworkTest test;
    std::vector<double> z;
    if (!SolvePositiveDefinite(V, d, d.size(), z)) {
        test.whyNot = "the covariance from the item estimates is singular";
        return test;
    }
    test.defined = true;
    test.statistic = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) test.statistic += d[i] * z[i];
    test.df = static_cast<std::int32_t>(d.size());
    test.p = ChiSquaredTail(test.statistic, test.df);
    return test;
}

}  // namespace

void EstimationGradient(const NetworkRecord& record, const NetworkCoefficients& c, std::int32_t form,
                        std::vector<double>& dA, std::vector<double>& dK) {
    const std::size_t n = record.covariances[form].parameters.size();
    dA.assign(n, 0.0);
    dK.assign(n, 0.0);
    // Derivatives that no link carries are the starting value; the links' contributions are added
    // on top, so this copy must come before the loop.
    if (static_cast<std::size_t>(form) < c.itemDA.size() && !c.itemDA[form].empty()) {
        dA = c.itemDA[form];
        dK = c.itemDK[form];
    }
    for (std::size_t l = 0; l < record.links.size(); ++l) {
        const std::array<double, 4>& j = c.jacobian[l];
        if (j[0] == 0.0 && j[1] == 0.0 && j[2] == 0.0 && j[3] == 0.0) continue;
        for (const LinkSensitivity& side : record.links[l].sensitivity) {
            if (side.form != form) continue;
            // d(A, K)/dp = J_l d(a_l, k_l)/dp.
            for (std::size_t r = 0; r < side.rows.size(); ++r) {
                // Contributions are summed before any squaring, which keeps the correlation
                // between links that share this form's estimates. Adding each link's variance
                // separately would lose it.
                dA[side.rows[r]] += j[0] * side.dA[r] + j[1] * side.dK[r];
                dK[side.rows[r]] += j[2] * side.dA[r] + j[3] * side.dK[r];
            }
        }
    }
}

// Without any given covariance only the flag is set and the variances are left as they were.
// IdentityTest relies on that flag, so this must run on a composition first.
void EstimationCovariance(const NetworkRecord& record, NetworkCoefficients& c) {
    c.estimationDefined = AnyCovariance(record);
    if (!c.estimationDefined) return;
    const FormGradients g = GradientsOf(record, c);
    double v[4];
    CrossCovariance(record, g, g, v);
    c.estimationVarA = v[0];
    c.estimationCovAK = v[1];
    c.estimationVarK = v[3];
}

// The weights count as constants, so they add no derivative of their own, unlike the weights in
// BisectorAverage. They are not normalised here and must already sum to 1; parts must not be
// empty.
NetworkCoefficients WeightedAverage(const std::vector<const NetworkCoefficients*>& parts,
                                    const std::vector<double>& weights) {
    NetworkCoefficients c;
    c.A = 0.0;
    c.K = 0.0;
    c.jacobian.assign(parts.front()->jacobian.size(), {0.0, 0.0, 0.0, 0.0});
    for (std::size_t p = 0; p < parts.size(); ++p) {
        c.A += weights[p] * parts[p]->A;
        c.K += weights[p] * parts[p]->K;
        for (std::size_t l = 0; l < c.jacobian.size(); ++l) {
            for (std::int32_t e = 0; e < 4; ++e) c.jacobian[l][e] += weights[p] * parts[p]->jacobian[l][e];
        }
    }
    return c;
}

// Minimises Var(A) + Var(K) of the average under weights summing to 1, which gives C^-1 1 scaled
// to sum 1. For C = diag(1, 4), u = (1, 0.25) and the weights are 0.8 and 0.2. Strongly correlated
// parts can get negative weights. The result is empty when C is singular, as when two parts have
// identical gradients.
std::vector<double> TraceWeights(const NetworkRecord& record, const std::vector<const NetworkCoefficients*>& parts) {
    const std::size_t n = parts.size();
    std::vector<FormGradients> g;
    for (const NetworkCoefficients* part : parts) g.push_back(GradientsOf(record, *part));
    std::vector<double> C(n * n);
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = 0; q < n; ++q) {
            double v[4];
            CrossCovariance(record, g[p], g[q], v);
            C[p * n + q] = v[0] + v[3];
        }
    }
    std::vector<double> u;
    if (!SolvePositiveDefinite(C, std::vector<double>(n, 1.0), n, u)) return {};
    double sum = 0.0;
    for (double value : u) sum += value;
    for (double& value : u) value /= sum;
    return u;
}

NetworkTest IdentityTest(const NetworkCoefficients& c) {
    if (!c.estimationDefined) {
        NetworkTest test;
        test.whyNot = "no form has a covariance of its item estimates";
        return test;
    }
    return WaldTest({c.estimationVarA, c.estimationCovAK, c.estimationCovAK, c.estimationVarK}, {c.A - 1.0, c.K});
}

// Every part is compared with the first, giving 2m differences. The choice of reference does not
// alter the statistic, since another one only transforms d and V linearly.
NetworkTest EqualityTest(const NetworkRecord& record, const std::vector<const NetworkCoefficients*>& parts) {
    NetworkTest test;
    if (!AnyCovariance(record)) {
        test.whyNot = "no form has a covariance of its item estimates";
        return test;
    }
    // d_i = theta_i - theta_0; Cov(d_i, d_j) = C_ij - C_i0 - C_0j + C_00.
    const std::size_t m = parts.size() - 1;
    std::vector<FormGradients> g;
    for (const NetworkCoefficients* part : parts) g.push_back(GradientsOf(record, *part));
    auto cov = [&](std::size_t i, std::size_t j, double v[4]) { CrossCovariance(record, g[i], g[j], v); };
    std::vector<double> V(4 * m * m), d(2 * m);
    double c00[4];
    cov(0, 0, c00);
    for (std::size_t i = 0; i < m; ++i) {
        d[2 * i] = parts[i + 1]->A - parts[0]->A;
        d[2 * i + 1] = parts[i + 1]->K - parts[0]->K;
        for (std::size_t j = 0; j < m; ++j) {
            double cij[4], ci0[4], c0j[4];
            cov(i + 1, j + 1, cij);
            cov(i + 1, 0, ci0);
            cov(0, j + 1, c0j);
            for (std::size_t r = 0; r < 2; ++r) {
                for (std::size_t s = 0; s < 2; ++s) {
                    // e follows CrossCovariance's order AA, AK, KA, KK. With m = 2, i = 1, j = 0,
                    // r = 0, s = 1, it is 1 and the entry lands in row 2, column 1 of the 4 x 4
                    // matrix.
                    const std::size_t e = r * 2 + s;
                    V[(2 * i + r) * (2 * m) + 2 * j + s] = cij[e] - ci0[e] - c0j[e] + c00[e];
                }
            }
        }
    }
    return WaldTest(V, d);
}

// The finite sum holds for even df only; the tests here pass 2 or 2m. For x = 6 and df = 4 it
// gives exp(-3) (1 + 3), about 0.199.
double ChiSquaredTail(double x, std::int32_t df) {
    // Q(x; 2m) = exp(-x/2) sum_{i < m} (x/2)^i / i!
    const double half = x / 2.0;
    double term = 1.0, sum = 1.0;
    for (std::int32_t i = 1; i < df / 2; ++i) {
        term *= half / i;
        sum += term;
    }
    return std::exp(-half) * sum;
}
