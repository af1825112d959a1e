// The delta method for the link's coefficients: each method's A and K as
// functions of the item estimates, their derivatives, and the covariance that
// these carry from the estimates to A and K.
#include "linking/estimation_errors.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>

#include "mathlib/dual_number.h"

namespace {

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// item with its parameters as dual numbers, each derivative 0.
ItemOf<DualNumber> DualItem(const MixedItem& item) {
    ItemOf<DualNumber> dual;
    dual.model = item.model;
    dual.D = item.D;
    dual.a = item.a;
    dual.b.assign(item.b.begin(), item.b.end());
    dual.c = item.c;
    dual.slopes.assign(item.slopes.begin(), item.slopes.end());
    dual.intercepts.assign(item.intercepts.begin(), item.intercepts.end());
    return dual;
}

// The reference points into problem, so problem must outlive its use. Side 0 is FROM and side 1 is
// TO throughout, matching the index of LinkJacobian's arrays.
const AnchorCovariance& CovarianceOf(const MixedLinkProblem& problem, std::int32_t side) {
    return side == 0 ? problem.fromCovariance : problem.toCovariance;
}

// Computes x' Sigma y. The maps read the vectors in place without a length check, so x and y must
// hold one entry per covariance parameter, in the order of covariance.parameters, and the matrix n
// times n values. A test without parameters contributes 0.
double QuadraticForm(const AnchorCovariance& covariance, const std::vector<double>& x, const std::vector<double>& y) {
    const Eigen::Index n = static_cast<Eigen::Index>(covariance.parameters.size());
    if (n == 0) return 0.0;
    const Eigen::Map<const RowMajorMatrix> sigma(covariance.matrix.data(), n, n);
    const Eigen::Map<const Eigen::VectorXd> u(x.data(), n);
    const Eigen::Map<const Eigen::VectorXd> v(y.data(), n);
    return u.dot(sigma * v);
}

}  // namespace

// Solves the implicit function of the minimum parameter by parameter, so A and K must be the
// minimum of this same criterion: the formula rests on the gradient being zero there. Results are
// appended in the order of the covariance's parameters, which ErrorsOf relies on.
LinkJacobian CurveMethodJacobian(const MixedLinkProblem& problem, CurveCriterion method, double A, double K) {
    LinkJacobian jacobian;
    PreparedLink link;
    PrepareLink(problem, link);
    const LinkCriterionAt<double> at = EvaluateLinkCriterion(link, method, A, K, -1);
    LinkGradientParts parts;
    PrepareGradientParts(link, method, A, K, parts);
    // H^-1 of the 2 x 2 Hessian (AA, AK, KK); with fixA its A row is that of
    // the identity and the gradient's A entry 0, so that A does not move.
    const double* H = at.hessian;
    // A singular Hessian makes this 0 and the divisions below infinite or NaN; nothing stops here,
    // and ErrorsOf turns such values into an undefined result. Example: H = (2, 1, 3) gives det 5,
    // and a gradient derivative of (1, 0) then gives dA = -3/5 and dK = 1/5.
    const double det = H[0] * H[2] - H[1] * H[1];
    for (std::int32_t side = 0; side < 2; ++side) {
        const std::vector<MixedItem>& anchors = side == 0 ? link.fromAnchors : link.toAnchors;
        // The item of the parameter's pair with dual parameters, each derivative
        // 0 but the parameter's own, which is 1: the gradient then carries its
        // derivative in that parameter.
        std::int32_t itemPair = -1;
        ItemOf<DualNumber> item;
        for (const AnchorParameter& parameter : CovarianceOf(problem, side).parameters) {
            // The dual copy is kept while successive parameters belong to the same pair and
            // rebuilt when the pair changes. Parameters grouped by pair save copies, but another
            // order gives the same result.
            if (parameter.pair != itemPair) {
                itemPair = parameter.pair;
                item = DualItem(anchors[static_cast<std::size_t>(itemPair)]);
            }
            DualNumber& seed = ParameterValue(item, parameter);
            seed.derivative = 1.0;
            DualNumber gradient[2];
            GradientWithPairItem(link, parts, side, parameter.pair, item, gradient);
            // The item is reused for the next parameter of the pair, so the seed must go back to
            // 0; otherwise the next gradient would carry the sum of two derivatives.
            seed.derivative = 0.0;
            const double g[2] = {gradient[0].derivative, gradient[1].derivative};
            // d(A, K)/dp = -H^-1 d(grad F)/dp.
            jacobian.dA[side].push_back(-(H[2] * g[0] - H[1] * g[1]) / det);
            jacobian.dK[side].push_back(-(-H[1] * g[0] + H[0] * g[1]) / det);
        }
    }
    return jacobian;
}

// Differentiates the closed formulas directly, first gathering sums and spreads over both tests,
// then taking one derivative per covariance parameter. A is passed in rather than recomputed, so
// it must be the value the same method gave for this problem.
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
        // Locations are counted on the FROM side alone, yet L divides the sums of both sides, so
        // the two items of a pair must have equally many locations. A pair with three locations
        // each adds 3 to L.
        locations += static_cast<std::int32_t>(problem.fromAnchors[p].b.size());
    }
    const double L = static_cast<double>(locations);
    const double meanLocation[2] = {locationSum[0] / L, locationSum[1] / L};
    double sd[2] = {0.0, 0.0};
    // A second pass is needed because the deviations require the finished means.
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
            // A parameter that does not enter the method's formulas, such as one of a nominal item
            // or a slope under mean/sigma, keeps 0 but is still appended below, so that positions
            // stay aligned with the covariance matrix.
            double dA = 0.0;
            double dK = 0.0;
            if (item.model != ItemModel::NRM) {
                if (parameter.which == ItemParameter::Slope && !sigma && !problem.fixA) {
                    // A = mean(D a FROM) / mean(D a TO).
                    dA = side == 0 ? item.D / slopeSum[1] : -A * item.D / slopeSum[1];
                }
                if (parameter.which == ItemParameter::Location) {
                    const double b = item.b[static_cast<std::size_t>(parameter.index)];
                    // The shift of the mean itself drops out, since deviations from it sum to
                    // zero. With L = 4, SDs 1 FROM and 1.2 TO and A = 1.2, a location one above
                    // its mean gives -0.3 on the FROM side and about 0.208 on the TO side.
                    if (sigma && !problem.fixA) {
                        // A = sd(b TO) / sd(b FROM), population SDs over L locations.
                        dA = side == 1 ? (b - meanLocation[1]) / (L * sd[1] * sd[0])
                                       : -A * (b - meanLocation[0]) / (L * sd[0] * sd[0]);
                    }
                    // K = mean(b TO) - A mean(b FROM).
                    dK = side == 1 ? 1.0 / L : -A / L;
                }
                // K also moves through A, by the chain rule on -A mean(b FROM). This applies to
                // slopes too: under mean/mean a slope with dA = 0.2125 and a FROM mean of 0.5
                // gives dK = -0.10625. With fixA, dA is 0 and nothing is added.
                dK -= meanLocation[0] * dA;
            }
            jacobian.dA[side].push_back(dA);
            jacobian.dK[side].push_back(dK);
        }
    }
    return jacobian;
}

// Adds the two tests' contributions without a cross term, which holds because the calibrations are
// independent. The jacobian must come from the same problem, so that its entries match the
// covariance parameters.
EstimationErrors ErrorsOf(const MixedLinkProblem& problem, const LinkJacobian& jacobian) {
    EstimationErrors errors;
    double varA = 0.0, varK = 0.0, covAK = 0.0;
    for (std::int32_t side = 0; side < 2; ++side) {
        const AnchorCovariance& covariance = CovarianceOf(problem, side);
        // A test without a covariance adds nothing, so its item parameters count as known exactly
        // and the errors reflect the other test alone.
        if (!covariance.given) continue;
        varA += QuadraticForm(covariance, jacobian.dA[side], jacobian.dA[side]);
        varK += QuadraticForm(covariance, jacobian.dK[side], jacobian.dK[side]);
        covAK += QuadraticForm(covariance, jacobian.dA[side], jacobian.dK[side]);
    }
    // Checked before the square roots, because clamping at 0 could hide a NaN. This is where a
    // zero determinant or a zero spread of locations in the Jacobians surfaces.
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

// Runs after the methods' constants and the summary's own standard errors are in the record, since
// both are read here. Each method ends with either errors or a reason for having none.
void EstimationStandardErrors(const MixedLinkProblem& problem, LinkAnalysis& record) {
    const bool given = problem.fromCovariance.given || problem.toCovariance.given;
    for (const LinkMethod which : {LinkMethod::MeanMean, LinkMethod::MeanSigma, LinkMethod::Haebara,
                                   LinkMethod::StockingLord}) {
        MethodResult& method = Method(record, which);
        // Clears any earlier result, so that a repeated call leaves no old errors behind on the
        // paths that skip the computation.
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
    // Read after the loop, because the refined method's estimation is filled in there.
    const EstimationErrors& estimation = Refined(record).estimation;
    // Set on every call, while the combined errors are written only when it is true, so readers
    // must check it first.
    summary.combinedDefined = summary.defined && summary.seDefined && estimation.defined;
    if (summary.combinedDefined) {
        // The two kinds of error add as variances, which treats them as independent: 0.03 and 0.04
        // combine to 0.05.
        summary.combinedSeA = std::sqrt(estimation.seA * estimation.seA + summary.seA * summary.seA);
        summary.combinedSeK = std::sqrt(estimation.seK * estimation.seK + summary.seK * summary.seK);
    }
}
