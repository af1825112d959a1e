// The Wald statistics of the anchors: the derivatives of each anchor's
// differences in both tests' estimated parameters, the covariance they carry
// and the quadratic form through its pseudo-inverse.
#include "linking/wald_drift.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <string>

#include "linking/estimation_errors.h"
#include "mathlib/distributions.h"

namespace {

// Eigenvalues of V_p at or below this fraction of its largest are taken as 0:
// a direction in which the item estimates do not vary.
constexpr double RANK_TOLERANCE = 1e-10;

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

bool FreeSlope(ItemModel model) {
    return model == ItemModel::TwoPL || model == ItemModel::ThreePL || model == ItemModel::GRM ||
           model == ItemModel::GPCM;
}

// The components of d for an item: its free parameters in order.
struct Component {
    ItemParameter which;
    std::int32_t index;
};

std::vector<Component> ComponentsOf(const MixedItem& item) {
    std::vector<Component> components;
    if (item.model == ItemModel::NRM) {
        for (std::size_t h = 0; h < item.slopes.size(); ++h) {
            components.push_back({ItemParameter::CategorySlope, static_cast<std::int32_t>(h)});
        }
        for (std::size_t h = 0; h < item.intercepts.size(); ++h) {
            components.push_back({ItemParameter::CategoryIntercept, static_cast<std::int32_t>(h)});
        }
        return components;
    }
    if (FreeSlope(item.model)) components.push_back({ItemParameter::Slope, 0});
    for (std::size_t k = 0; k < item.b.size(); ++k) {
        components.push_back({ItemParameter::Location, static_cast<std::int32_t>(k)});
    }
    if (item.model == ItemModel::ThreePL) components.push_back({ItemParameter::Asymptote, 0});
    return components;
}

// d of one component, and its derivatives in A and K.
struct ComponentValue {
    double d = 0.0;
    double dA = 0.0;
    double dK = 0.0;
};

ComponentValue ValueOf(const Component& c, const MixedItem& from, const MixedItem& to, double A, double K) {
    const std::size_t i = static_cast<std::size_t>(c.index);
    switch (c.which) {
        case ItemParameter::Slope:
            return {to.D * to.a - from.D * from.a / A, from.D * from.a / (A * A), 0.0};
        case ItemParameter::Location: return {to.b[i] - (A * from.b[i] + K), -from.b[i], -1.0};
        case ItemParameter::Asymptote: return {to.c - from.c, 0.0, 0.0};
        case ItemParameter::CategorySlope: return {to.slopes[i] - from.slopes[i] / A, from.slopes[i] / (A * A), 0.0};
        case ItemParameter::CategoryIntercept:
            return {to.intercepts[i] - (from.intercepts[i] - from.slopes[i] * K / A), -from.slopes[i] * K / (A * A),
                    from.slopes[i] / A};
    }
    return {};
}

// The direct derivative of component c of pair p's d in one estimated
// parameter of side (0 FROM, 1 TO).
double DirectDerivative(const Component& c, const MixedItem& from, const MixedItem& to, std::int32_t side,
                        const AnchorParameter& parameter, double A, double K) {
    const bool same = parameter.which == c.which && parameter.index == c.index;
    if (side == 1) {
        if (!same) return 0.0;
        return c.which == ItemParameter::Slope ? to.D : 1.0;
    }
    switch (c.which) {
        case ItemParameter::Slope: return same ? -from.D / A : 0.0;
        case ItemParameter::Location: return same ? -A : 0.0;
        case ItemParameter::Asymptote: return same ? -1.0 : 0.0;
        case ItemParameter::CategorySlope: return same ? -1.0 / A : 0.0;
        case ItemParameter::CategoryIntercept:
            if (same) return -1.0;
            // The intercept's difference moves with the category's slope too.
            return parameter.which == ItemParameter::CategorySlope && parameter.index == c.index ? K / A : 0.0;
    }
    return 0.0;
}

}  // namespace

void WaldDriftStatistics(const MixedLinkProblem& problem, CurveCriterion method, double A, double K,
                         DriftRound& round) {
    const LinkJacobian jacobian = CurveMethodJacobian(problem, method, A, K);
    const AnchorCovariance* covariance[2] = {&problem.fromCovariance, &problem.toCovariance};
    for (std::size_t p = 0; p < round.anchors.size() && p < problem.fromAnchors.size(); ++p) {
        DriftAnchor& anchor = round.anchors[p];
        const MixedItem& from = problem.fromAnchors[p];
        const MixedItem& to = problem.toAnchors[p];
        const std::vector<Component> components = ComponentsOf(from);
        const Eigen::Index k = static_cast<Eigen::Index>(components.size());
        Eigen::VectorXd d(k);
        std::vector<ComponentValue> values;
        for (Eigen::Index i = 0; i < k; ++i) {
            values.push_back(ValueOf(components[static_cast<std::size_t>(i)], from, to, A, K));
            d(i) = values.back().d;
        }
        Eigen::MatrixXd V = Eigen::MatrixXd::Zero(k, k);
        for (std::int32_t side = 0; side < 2; ++side) {
            const AnchorCovariance& sigma = *covariance[side];
            if (!sigma.given || sigma.parameters.empty()) continue;
            const Eigen::Index n = static_cast<Eigen::Index>(sigma.parameters.size());
            Eigen::MatrixXd J(k, n);
            for (Eigen::Index i = 0; i < k; ++i) {
                const Component& c = components[static_cast<std::size_t>(i)];
                for (Eigen::Index j = 0; j < n; ++j) {
                    const AnchorParameter& parameter = sigma.parameters[static_cast<std::size_t>(j)];
                    const std::size_t at = static_cast<std::size_t>(j);
                    double derivative = values[static_cast<std::size_t>(i)].dA * jacobian.dA[side][at] +
                                        values[static_cast<std::size_t>(i)].dK * jacobian.dK[side][at];
                    if (parameter.pair == static_cast<std::int32_t>(p)) {
                        derivative += DirectDerivative(c, from, to, side, parameter, A, K);
                    }
                    J(i, j) = derivative;
                }
            }
            const Eigen::Map<const RowMajorMatrix> S(sigma.matrix.data(), n, n);
            V += J * S * J.transpose();
        }
        anchor.waldParameters = static_cast<std::int32_t>(k);
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(0.5 * (V + V.transpose()));
        const Eigen::VectorXd& lambda = eigen.eigenvalues();
        const double largest = k > 0 ? lambda.cwiseAbs().maxCoeff() : 0.0;
        if (!(largest > 0.0) || !d.allFinite()) {
            anchor.whyNot = largest > 0.0 ? "not tested: a difference is not a finite number"
                                          : "not tested: its differences do not vary with the item estimates";
            continue;
        }
        // W = sum over the eigenvalues kept of (q_i' d)^2 / lambda_i.
        const Eigen::VectorXd projected = eigen.eigenvectors().transpose() * d;
        double W = 0.0;
        std::int32_t rank = 0;
        for (Eigen::Index i = 0; i < k; ++i) {
            if (lambda(i) <= RANK_TOLERANCE * largest) continue;
            W += projected(i) * projected(i) / lambda(i);
            ++rank;
        }
        anchor.waldStatistic = W;
        anchor.waldDf = rank;
        anchor.waldP = ChiSquareUpperP(W, rank);
        if (rank < k) {
            anchor.whyNot = "its differences' covariance has rank " + std::to_string(rank) + " of " +
                            std::to_string(k) + ": tested on " + std::to_string(rank) + (rank == 1 ? " degree" : " degrees") + " of freedom";
        }
    }
}
