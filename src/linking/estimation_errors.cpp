// The delta method for the link's coefficients: each method's A and K as
// functions of the item estimates, their derivatives, and the covariance that
// these carry from the estimates to A and K.
#include "linking/estimation_errors.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>

namespace {

// The step of the central differences of the gradient in a parameter p:
// PARAMETER_STEP * max(1, |p|). They err by about h^2 / 6 times the
// gradient's third derivative in p and by the gradient's rounding over h, both
// below 1e-9 relative of the derivative for this step.
constexpr double PARAMETER_STEP = 1e-5;

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

const AnchorCovariance& CovarianceOf(const MixedLinkProblem& problem, std::int32_t side) {
    return side == 0 ? problem.fromCovariance : problem.toCovariance;
}

// The derivative (Out: slope) of method's analytic gradient at (A, K) in one
// parameter of side's anchors: (g(p + h) - g(p - h)) / 2h, on link (the
// problem prepared, its pair put back when done). Haebara's criterion is a
// sum over the pairs, each pair's squared differences over the weights times
// the categories of every pair: only the parameter's own pair changes with
// it, so its gradient is that of the pair alone (over its own categories)
// times its share of the categories.
void GradientSlope(const MixedLinkProblem& problem, PreparedLink& link, CurveCriterion method, double A, double K,
                   std::int32_t side, const AnchorParameter& parameter, double* slope) {
    const std::int32_t pair = parameter.pair;
    const MixedItem& original = (side == 0 ? problem.fromAnchors : problem.toAnchors)[static_cast<std::size_t>(pair)];
    MixedItem item = original;
    double& value = ParameterValue(item, parameter);
    const double h = PARAMETER_STEP * std::max(1.0, std::fabs(value));
    double share = 1.0;
    PreparedLink alone;
    std::int32_t movedPair = pair;
    PreparedLink* evaluated = &link;
    if (method == CurveCriterion::Haebara) {
        MixedLinkProblem single;
        single.fromAnchors = {problem.fromAnchors[static_cast<std::size_t>(pair)]};
        single.toAnchors = {problem.toAnchors[static_cast<std::size_t>(pair)]};
        single.toGrid = problem.toGrid;
        single.fromGrid = problem.fromGrid;
        single.symmetric = problem.symmetric;
        single.fixA = problem.fixA;
        PrepareLink(single, alone);
        share = static_cast<double>(link.categories[static_cast<std::size_t>(pair)]) /
                static_cast<double>(link.categoryTotal);
        movedPair = 0;
        evaluated = &alone;
    }
    const double at = value;
    double gradient[2][2];
    for (std::int32_t k = 0; k < 2; ++k) {
        value = at + (k == 0 ? -h : h);
        PreparePairItem(*evaluated, side, movedPair, item);
        const LinkCriterionAt<double> criterion = EvaluateLinkCriterion(*evaluated, method, A, K, -1);
        gradient[k][0] = criterion.gradient[0];
        gradient[k][1] = criterion.gradient[1];
    }
    PreparePairItem(*evaluated, side, movedPair, original);
    for (std::int32_t i = 0; i < 2; ++i) slope[i] = share * (gradient[1][i] - gradient[0][i]) / (2.0 * h);
}

double QuadraticForm(const AnchorCovariance& covariance, const std::vector<double>& x, const std::vector<double>& y) {
    const Eigen::Index n = static_cast<Eigen::Index>(covariance.parameters.size());
    if (n == 0) return 0.0;
    const Eigen::Map<const RowMajorMatrix> sigma(covariance.matrix.data(), n, n);
    const Eigen::Map<const Eigen::VectorXd> u(x.data(), n);
    const Eigen::Map<const Eigen::VectorXd> v(y.data(), n);
    return u.dot(sigma * v);
}

}  // namespace

LinkJacobian CurveMethodJacobian(const MixedLinkProblem& problem, CurveCriterion method, double A, double K) {
    LinkJacobian jacobian;
    PreparedLink link;
    PrepareLink(problem, link);
    const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, method, A, K, -1);
    // H^-1 of the 2 x 2 Hessian (AA, AK, KK); with fixA its A row is that of
    // the identity and the gradient's A entry 0, so that A does not move.
    const double* H = at.hessian;
    const double det = H[0] * H[2] - H[1] * H[1];
    for (std::int32_t side = 0; side < 2; ++side) {
        const AnchorCovariance& covariance = CovarianceOf(problem, side);
        for (const AnchorParameter& parameter : covariance.parameters) {
            double g[2];
            GradientSlope(problem, link, method, A, K, side, parameter, g);
            // d(A, K)/dp = -H^-1 d(grad F)/dp.
            jacobian.dA[side].push_back(-(H[2] * g[0] - H[1] * g[1]) / det);
            jacobian.dK[side].push_back(-(-H[1] * g[0] + H[0] * g[1]) / det);
        }
    }
    return jacobian;
}

LinkJacobian MomentMethodJacobian(const MixedLinkProblem& problem, bool sigma, double A) {
    LinkJacobian jacobian;
    // The means (and population SDs) of the slopes D a and the locations, as
    // MomentMethods forms them.
    double slopeSum[2] = {0.0, 0.0}, locationSum[2] = {0.0, 0.0};
    std::int32_t locations = 0;
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        for (std::int32_t side = 0; side < 2; ++side) {
            const MixedItem& item = side == 0 ? problem.fromAnchors[p] : problem.toAnchors[p];
            if (item.model == ItemModel::NRM) continue;
            slopeSum[side] += item.D * item.a;
            for (double b : item.b) locationSum[side] += b;
        }
        if (problem.fromAnchors[p].model == ItemModel::NRM) continue;
        locations += static_cast<std::int32_t>(problem.fromAnchors[p].b.size());
    }
    const double L = static_cast<double>(locations);
    const double meanLocation[2] = {locationSum[0] / L, locationSum[1] / L};
    double sd[2] = {0.0, 0.0};
    for (std::size_t p = 0; p < problem.fromAnchors.size(); ++p) {
        for (std::int32_t side = 0; side < 2; ++side) {
            const MixedItem& item = side == 0 ? problem.fromAnchors[p] : problem.toAnchors[p];
            if (item.model == ItemModel::NRM) continue;
            for (double b : item.b) sd[side] += (b - meanLocation[side]) * (b - meanLocation[side]);
        }
    }
    sd[0] = std::sqrt(sd[0] / L);
    sd[1] = std::sqrt(sd[1] / L);
    for (std::int32_t side = 0; side < 2; ++side) {
        const AnchorCovariance& covariance = CovarianceOf(problem, side);
        for (const AnchorParameter& parameter : covariance.parameters) {
            const MixedItem& item = side == 0 ? problem.fromAnchors[static_cast<std::size_t>(parameter.pair)]
                                              : problem.toAnchors[static_cast<std::size_t>(parameter.pair)];
            double dA = 0.0;
            double dK = 0.0;
            if (item.model != ItemModel::NRM) {
                if (parameter.which == ItemParameter::Slope && !sigma && !problem.fixA) {
                    // A = mean(D a FROM) / mean(D a TO).
                    dA = side == 0 ? item.D / slopeSum[1] : -A * item.D / slopeSum[1];
                }
                if (parameter.which == ItemParameter::Location) {
                    const double b = item.b[static_cast<std::size_t>(parameter.index)];
                    if (sigma && !problem.fixA) {
                        // A = sd(b TO) / sd(b FROM), population SDs over L locations.
                        dA = side == 1 ? (b - meanLocation[1]) / (L * sd[1] * sd[0])
                                       : -A * (b - meanLocation[0]) / (L * sd[0] * sd[0]);
                    }
                    // K = mean(b TO) - A mean(b FROM).
                    dK = side == 1 ? 1.0 / L : -A / L;
                }
                dK -= meanLocation[0] * dA;
            }
            jacobian.dA[side].push_back(dA);
            jacobian.dK[side].push_back(dK);
        }
    }
    return jacobian;
}

EstimationErrors ErrorsOf(const MixedLinkProblem& problem, const LinkJacobian& jacobian) {
    EstimationErrors errors;
    double varA = 0.0, varK = 0.0, covAK = 0.0;
    for (std::int32_t side = 0; side < 2; ++side) {
        const AnchorCovariance& covariance = CovarianceOf(problem, side);
        if (!covariance.given) continue;
        varA += QuadraticForm(covariance, jacobian.dA[side], jacobian.dA[side]);
        varK += QuadraticForm(covariance, jacobian.dK[side], jacobian.dK[side]);
        covAK += QuadraticForm(covariance, jacobian.dA[side], jacobian.dK[side]);
    }
    errors.defined = std::isfinite(varA) && std::isfinite(varK) && std::isfinite(covAK);
    if (!errors.defined) {
        errors.whyNot = "the derivatives of A and K in the item parameters are not finite numbers";
        return errors;
    }
    // A positive semi-definite Sigma gives variances of at least 0 but for
    // rounding.
    errors.seA = std::sqrt(std::max(0.0, varA));
    errors.seK = std::sqrt(std::max(0.0, varK));
    errors.covAK = covAK;
    return errors;
}

void EstimationStandardErrors(const MixedLinkProblem& problem, LinkAnalysis& record) {
    const bool given = problem.fromCovariance.given || problem.toCovariance.given;
    for (const LinkMethod which : {LinkMethod::MeanMean, LinkMethod::MeanSigma, LinkMethod::Haebara,
                                   LinkMethod::StockingLord}) {
        MethodResult& method = Method(record, which);
        method.estimation = EstimationErrors{};
        if (!given) {
            method.estimation.whyNot = "no covariance of the item estimates is given";
            continue;
        }
        if (!method.defined) {
            method.estimation.whyNot = "the method has no constants";
            continue;
        }
        const double A = method.estimate.A;
        const double K = method.estimate.K;
        switch (which) {
            case LinkMethod::MeanMean: method.estimation = ErrorsOf(problem, MomentMethodJacobian(problem, false, A)); break;
            case LinkMethod::MeanSigma: method.estimation = ErrorsOf(problem, MomentMethodJacobian(problem, true, A)); break;
            case LinkMethod::Haebara:
                method.estimation = ErrorsOf(problem, CurveMethodJacobian(problem, CurveCriterion::Haebara, A, K));
                break;
            case LinkMethod::StockingLord:
                method.estimation = ErrorsOf(problem, CurveMethodJacobian(problem, CurveCriterion::StockingLord, A, K));
                break;
        }
    }
    LinkSummary& summary = record.summary;
    const EstimationErrors& estimation = Refined(record).estimation;
    summary.combinedDefined = summary.defined && summary.seDefined && estimation.defined;
    if (summary.combinedDefined) {
        summary.combinedSeA = std::sqrt(estimation.seA * estimation.seA + summary.seA * summary.seA);
        summary.combinedSeK = std::sqrt(estimation.seK * estimation.seK + summary.seK * summary.seK);
    }
}
