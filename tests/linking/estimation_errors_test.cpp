// The delta method for A and K: each method's derivatives in the item
// parameters against a plain reference that differentiates the whole link
// numerically (every parameter moved up and down, the link minimised again,
// central differences), for every model in one mixed link, both criteria, one
// way and symmetric, with A free or held; exact zeros for a zero covariance;
// the square root of a scaled covariance; and the spread of links of
// parameters drawn from their covariance.
#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linking/estimation_errors.h"
#include "linking/mixed_link.h"

namespace {

MixedItem Item(ItemModel model, double a, std::vector<double> b, double c = 0.0) {
    MixedItem item;
    item.model = model;
    item.D = 1.7;
    item.a = a;
    item.b = std::move(b);
    item.c = c;
    return item;
}

MixedItem Nominal(std::vector<double> slopes, std::vector<double> intercepts) {
    MixedItem item;
    item.model = ItemModel::NRM;
    item.slopes = std::move(slopes);
    item.intercepts = std::move(intercepts);
    return item;
}

LinkGrid EvenGrid(std::int32_t points, double low, double high) {
    LinkGrid grid;
    for (std::int32_t i = 0; i < points; ++i) {
        const double theta = low + (high - low) * i / (points - 1);
        grid.theta.push_back(theta);
        grid.weight.push_back(std::exp(-0.5 * theta * theta));
    }
    return grid;
}

// Every model among the anchors; the FROM items near the TO items carried by
// theta* = 1.1 theta + 0.3, with misfit of their own.
MixedLinkProblem MixedProblem() {
    MixedLinkProblem problem;
    problem.toAnchors = {Item(ItemModel::OnePL, 1.0, {-0.8}),
                         Item(ItemModel::TwoPL, 1.2, {0.1}),
                         Item(ItemModel::ThreePL, 0.9, {0.6}, 0.2),
                         Item(ItemModel::ThreePL, 1.4, {-0.3}, 0.15),
                         Item(ItemModel::GRM, 1.1, {-1.0, 0.0, 1.2}),
                         Item(ItemModel::GPCM, 0.8, {-0.5, 0.7}),
                         Item(ItemModel::PCM, 1.0, {-0.2, 0.9}),
                         Nominal({-1.0, 0.2, 0.8}, {0.0, 0.5, -0.4})};
    problem.fromAnchors = {Item(ItemModel::OnePL, 1.0, {-0.95}),
                           Item(ItemModel::TwoPL, 1.25, {-0.2}),
                           Item(ItemModel::ThreePL, 0.85, {0.3}, 0.21),
                           Item(ItemModel::ThreePL, 1.5, {-0.5}, 0.14),
                           Item(ItemModel::GRM, 1.2, {-1.2, -0.25, 0.8}),
                           Item(ItemModel::GPCM, 0.9, {-0.75, 0.4}),
                           Item(ItemModel::PCM, 1.0, {-0.4, 0.55}),
                           Nominal({-1.1, 0.25, 0.9}, {0.05, 0.55, -0.3})};
    problem.toGrid = EvenGrid(21, -4.0, 4.0);
    problem.fromGrid = EvenGrid(17, -3.5, 3.5);
    return problem;
}

// Every parameter of every anchor of one test, each with variance
// variance * (1 + 0.1 k) and covariance with its neighbour on the same item.
AnchorCovariance EveryParameter(const std::vector<MixedItem>& anchors, double variance, bool commonSlopes) {
    AnchorCovariance covariance;
    covariance.given = true;
    std::vector<std::int32_t> itemOf;
    for (std::size_t p = 0; p < anchors.size(); ++p) {
        const MixedItem& item = anchors[p];
        const auto add = [&](ItemParameter which, std::int32_t index) {
            covariance.parameters.push_back({static_cast<std::int32_t>(p), which, index});
            itemOf.push_back(static_cast<std::int32_t>(p));
        };
        if (item.model == ItemModel::NRM) {
            for (std::size_t h = 0; h < item.slopes.size(); ++h) add(ItemParameter::CategorySlope, static_cast<std::int32_t>(h));
            for (std::size_t h = 0; h < item.slopes.size(); ++h) add(ItemParameter::CategoryIntercept, static_cast<std::int32_t>(h));
            continue;
        }
        if (commonSlopes || (item.model != ItemModel::OnePL && item.model != ItemModel::PCM)) add(ItemParameter::Slope, 0);
        for (std::size_t k = 0; k < item.b.size(); ++k) add(ItemParameter::Location, static_cast<std::int32_t>(k));
        if (item.model == ItemModel::ThreePL) add(ItemParameter::Asymptote, 0);
    }
    const std::size_t n = covariance.parameters.size();
    covariance.matrix.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        covariance.matrix[i * n + i] = variance * (1.0 + 0.1 * static_cast<double>(i % 7));
        if (i + 1 < n && itemOf[i] == itemOf[i + 1]) {
            covariance.matrix[i * n + i + 1] = covariance.matrix[(i + 1) * n + i] = 0.3 * variance;
        }
    }
    return covariance;
}

MixedMinimum Minimum(const MixedLinkProblem& problem, CurveCriterion method, double A, double K) {
    PreparedLink link;
    PrepareLink(problem, link);
    return MinimiseMixed(link, method, -1, A, K);
}

// The reference: the derivatives of the minimum in each parameter of side
// by central differences of whole links, each minimised from the minimum.
LinkJacobian ReferenceJacobian(const MixedLinkProblem& problem, CurveCriterion method, const MixedMinimum& at) {
    LinkJacobian jacobian;
    for (std::int32_t side = 0; side < 2; ++side) {
        const AnchorCovariance& covariance = side == 0 ? problem.fromCovariance : problem.toCovariance;
        for (const AnchorParameter& parameter : covariance.parameters) {
            MixedLinkProblem moved = problem;
            MixedItem& item = (side == 0 ? moved.fromAnchors : moved.toAnchors)[parameter.pair];
            double& value = ParameterValue(item, parameter);
            const double original = value;
            const double h = 1e-5;
            value = original + h;
            const MixedMinimum up = Minimum(moved, method, at.A, at.K);
            value = original - h;
            const MixedMinimum down = Minimum(moved, method, at.A, at.K);
            EXPECT_TRUE(up.converged && down.converged);
            jacobian.dA[side].push_back((up.A - down.A) / (2.0 * h));
            jacobian.dK[side].push_back((up.K - down.K) / (2.0 * h));
        }
    }
    return jacobian;
}

double Largest(const LinkJacobian& jacobian) {
    double largest = 0.0;
    for (std::int32_t side = 0; side < 2; ++side) {
        for (double d : jacobian.dA[side]) largest = std::max(largest, std::fabs(d));
        for (double d : jacobian.dK[side]) largest = std::max(largest, std::fabs(d));
    }
    return largest;
}

void ExpectJacobiansAgree(const LinkJacobian& got, const LinkJacobian& reference, double tolerance) {
    const double scale = Largest(reference);
    ASSERT_GT(scale, 0.0);
    for (std::int32_t side = 0; side < 2; ++side) {
        ASSERT_EQ(got.dA[side].size(), reference.dA[side].size());
        for (std::size_t i = 0; i < got.dA[side].size(); ++i) {
            SCOPED_TRACE("side " + std::to_string(side) + ", parameter " + std::to_string(i));
            EXPECT_NEAR(got.dA[side][i], reference.dA[side][i], tolerance * scale);
            EXPECT_NEAR(got.dK[side][i], reference.dK[side][i], tolerance * scale);
        }
    }
}

void ExpectErrorsAgree(const EstimationErrors& got, const EstimationErrors& reference, double tolerance) {
    ASSERT_TRUE(got.defined && reference.defined);
    EXPECT_NEAR(got.seA, reference.seA, tolerance * reference.seA);
    EXPECT_NEAR(got.seK, reference.seK, tolerance * reference.seK);
    EXPECT_NEAR(got.covAK, reference.covAK, tolerance * reference.seA * reference.seK);
}

TEST(EstimationErrors, CurveMethodsAgreeWithDifferencesOfWholeLinks) {
    struct Case {
        const char* name;
        CurveCriterion method;
        bool symmetric;
        bool fixA;
    };
    const Case cases[] = {{"SL one way", CurveCriterion::StockingLord, false, false},
                          {"HB one way", CurveCriterion::Haebara, false, false},
                          {"SL symmetric", CurveCriterion::StockingLord, true, false},
                          {"HB symmetric", CurveCriterion::Haebara, true, false},
                          {"SL fixA", CurveCriterion::StockingLord, false, true},
                          {"HB symmetric fixA", CurveCriterion::Haebara, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixedLinkProblem problem = MixedProblem();
        problem.symmetric = c.symmetric;
        problem.fixA = c.fixA;
        problem.fromCovariance = EveryParameter(problem.fromAnchors, 0.004, true);
        problem.toCovariance = EveryParameter(problem.toAnchors, 0.002, false);
        const MixedMinimum at = Minimum(problem, c.method, 1.0, 0.0);
        ASSERT_TRUE(at.converged);
        const LinkJacobian got = CurveMethodJacobian(problem, c.method, at.A, at.K);
        const LinkJacobian reference = ReferenceJacobian(problem, c.method, at);
        // The reference errs by its step's h^2 / 6 times the third derivative
        // and by the minima's rounding over 2h (h = 1e-5): below 1e-9 of the
        // largest entry here.
        ExpectJacobiansAgree(got, reference, 1e-8);
        const EstimationErrors errors = ErrorsOf(problem, got);
        ExpectErrorsAgree(errors, ErrorsOf(problem, reference), 1e-6);
        if (c.fixA) {
            EXPECT_EQ(errors.seA, 0.0);
            EXPECT_EQ(errors.covAK, 0.0);
        }
    }
}

// Each anchor moved in every parameter: the gradient taken again at that
// pair alone is the whole criterion's gradient with the item put in its place.
TEST(EstimationErrors, GradientAtOnePairIsTheWholeGradientWithTheItemMoved) {
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        for (const bool symmetric : {false, true}) {
            SCOPED_TRACE(std::string(method == CurveCriterion::Haebara ? "HB" : "SL") +
                         (symmetric ? " symmetric" : ""));
            MixedLinkProblem problem = MixedProblem();
            problem.symmetric = symmetric;
            PreparedLink link;
            PrepareLink(problem, link);
            const double A = 1.07, K = 0.25;   // away from the minimum: the gradient is not 0
            LinkGradientParts parts;
            PrepareGradientParts(link, method, A, K, parts);
            const LinkCriterionAt<double> whole = EvaluateLinkCriterion(link, method, A, K, -1);
            const double scale = std::fmax(std::fabs(whole.gradient[0]), std::fabs(whole.gradient[1]));
            ASSERT_GT(scale, 1e-3);
            for (std::int32_t side = 0; side < 2; ++side) {
                for (std::int32_t pair = 0; pair < link.pairCount; ++pair) {
                    SCOPED_TRACE("side " + std::to_string(side) + ", pair " + std::to_string(pair));
                    MixedItem item = (side == 0 ? problem.fromAnchors : problem.toAnchors)[pair];
                    item.a *= 1.3;
                    for (double& b : item.b) b += 0.4;
                    item.c *= 1.5;
                    for (double& slope : item.slopes) slope *= 1.2;
                    for (double& intercept : item.intercepts) intercept -= 0.3;
                    double got[2];
                    GradientWithPairItem(link, parts, side, pair, item, got);
                    MixedLinkProblem movedProblem = problem;
                    (side == 0 ? movedProblem.fromAnchors : movedProblem.toAnchors)[pair] = item;
                    PreparedLink moved;
                    PrepareLink(movedProblem, moved);
                    const LinkCriterionAt<double> expected = EvaluateLinkCriterion(moved, method, A, K, -1);
                    EXPECT_NEAR(got[0], expected.gradient[0], 1e-12 * scale);
                    EXPECT_NEAR(got[1], expected.gradient[1], 1e-12 * scale);
                    EXPECT_GT(std::fabs(expected.gradient[1] - whole.gradient[1]), 1e-4 * scale);
                }
            }
        }
    }
}

// An independent analytic derivative: for dichotomous anchors linked one way,
// the criteria, their derivatives in A and K and in each parameter written out
// by hand, and the implicit function of the minimum solved from them. Both are
// analytic, so the Jacobians agree to rounding (1e-10 of the largest entry).
//   P = c + (1 - c) L, L = 1 / (1 + exp(-D a (u - b))), u = (theta - K) / A;
//   SL: F = sum_i w_i R_i^2 / W, R_i = sum_j P_TO,j(theta_i) - P_j(u_i);
//   HB: F = sum_i w_i sum_j 2 r_ij^2 / (2 n W), r_ij = P_TO,j(theta_i) - P_j(u_i).
TEST(EstimationErrors, CurveMethodsAreTheHandDerivativesOfDichotomousLinks) {
    MixedLinkProblem problem;
    problem.toAnchors = {Item(ItemModel::TwoPL, 1.2, {0.1}), Item(ItemModel::ThreePL, 0.9, {0.6}, 0.2),
                         Item(ItemModel::TwoPL, 0.7, {-1.1}), Item(ItemModel::ThreePL, 1.4, {-0.3}, 0.15)};
    problem.fromAnchors = {Item(ItemModel::TwoPL, 1.25, {-0.2}), Item(ItemModel::ThreePL, 0.85, {0.3}, 0.21),
                           Item(ItemModel::TwoPL, 0.8, {-1.3}), Item(ItemModel::ThreePL, 1.5, {-0.5}, 0.14)};
    problem.toGrid = EvenGrid(21, -4.0, 4.0);
    problem.fromCovariance = EveryParameter(problem.fromAnchors, 0.004, true);
    problem.toCovariance = EveryParameter(problem.toAnchors, 0.002, true);
    const std::size_t n = problem.toAnchors.size();
    // An item's P, dP/du, d2P/du2 and the derivatives of P and dP/du in
    // parameter (0: a, 1: b, 2: c) at u.
    struct Curve {
        double P, P1, P2, dP[3], dP1[3];
    };
    const auto curve = [](const MixedItem& item, double u) {
        const double Da = item.D * item.a, c = item.c;
        const double L = 1.0 / (1.0 + std::exp(-Da * (u - item.b[0])));
        const double LQ = L * (1.0 - L);
        Curve k;
        k.P = c + (1.0 - c) * L;
        k.P1 = (1.0 - c) * Da * LQ;
        k.P2 = (1.0 - c) * Da * Da * LQ * (1.0 - 2.0 * L);
        const double dL[2] = {item.D * (u - item.b[0]) * LQ, -Da * LQ};   // in a, b
        k.dP[0] = (1.0 - c) * dL[0];
        k.dP[1] = (1.0 - c) * dL[1];
        k.dP[2] = 1.0 - L;
        k.dP1[0] = (1.0 - c) * (item.D * LQ + Da * (1.0 - 2.0 * L) * dL[0]);
        k.dP1[1] = (1.0 - c) * Da * (1.0 - 2.0 * L) * dL[1];
        k.dP1[2] = -Da * LQ;
        return k;
    };
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        SCOPED_TRACE(method == CurveCriterion::Haebara ? "HB" : "SL");
        const MixedMinimum at = Minimum(problem, method, 1.0, 0.0);
        ASSERT_TRUE(at.converged);
        const double A = at.A, K = at.K;
        const bool sl = method == CurveCriterion::StockingLord;
        double W = 0.0;
        for (double w : problem.toGrid.weight) W += w;
        const double divisor = sl ? W : W * static_cast<double>(n);
        // Each point's residuals: SL one, the sum over the items; HB one per item.
        double H[3] = {0.0, 0.0, 0.0};
        std::vector<double> dg[2][2];   // [side][A or K] per parameter
        for (std::int32_t side = 0; side < 2; ++side) {
            const AnchorCovariance& covariance = side == 0 ? problem.fromCovariance : problem.toCovariance;
            for (std::int32_t k = 0; k < 2; ++k) dg[side][k].assign(covariance.parameters.size(), 0.0);
        }
        for (std::size_t i = 0; i < problem.toGrid.theta.size(); ++i) {
            const double theta = problem.toGrid.theta[i], w = problem.toGrid.weight[i];
            const double u = (theta - K) / A;
            const double du[2] = {-u / A, -1.0 / A};
            const double d2u[3] = {2.0 * u / (A * A), 1.0 / (A * A), 0.0};
            std::vector<Curve> from(n), to(n);
            for (std::size_t j = 0; j < n; ++j) {
                from[j] = curve(problem.fromAnchors[j], u);
                to[j] = curve(problem.toAnchors[j], theta);
            }
            // r = fixed - moving, dr/dk = -P' u_k, d2r/dkdl = -(P'' u_k u_l + P' u_kl).
            const auto addResidual = [&](const std::vector<std::size_t>& items) {
                double r = 0.0, P1 = 0.0, P2 = 0.0;
                for (std::size_t j : items) {
                    r += to[j].P - from[j].P;
                    P1 += from[j].P1;
                    P2 += from[j].P2;
                }
                const double dr[2] = {-P1 * du[0], -P1 * du[1]};
                H[0] += 2.0 * w * (dr[0] * dr[0] - r * (P2 * du[0] * du[0] + P1 * d2u[0])) / divisor;
                H[1] += 2.0 * w * (dr[0] * dr[1] - r * (P2 * du[0] * du[1] + P1 * d2u[1])) / divisor;
                H[2] += 2.0 * w * (dr[1] * dr[1] - r * (P2 * du[1] * du[1] + P1 * d2u[2])) / divisor;
                // d/dp of g_k = 2 w r dr/dk / divisor.
                for (std::int32_t side = 0; side < 2; ++side) {
                    const AnchorCovariance& covariance = side == 0 ? problem.fromCovariance : problem.toCovariance;
                    for (std::size_t q = 0; q < covariance.parameters.size(); ++q) {
                        const AnchorParameter& parameter = covariance.parameters[q];
                        const std::size_t j = static_cast<std::size_t>(parameter.pair);
                        if (std::find(items.begin(), items.end(), j) == items.end()) continue;
                        const std::int32_t which = parameter.which == ItemParameter::Slope ? 0
                                                   : parameter.which == ItemParameter::Location ? 1 : 2;
                        const double drp = side == 0 ? -from[j].dP[which] : to[j].dP[which];
                        const double dP1p = side == 0 ? from[j].dP1[which] : 0.0;
                        for (std::int32_t k = 0; k < 2; ++k) {
                            dg[side][k][q] += 2.0 * w * (drp * dr[k] - r * dP1p * du[k]) / divisor;
                        }
                    }
                }
            };
            if (sl) {
                std::vector<std::size_t> all(n);
                for (std::size_t j = 0; j < n; ++j) all[j] = j;
                addResidual(all);
            } else {
                // Both categories of an item have the same square.
                for (std::size_t j = 0; j < n; ++j) {
                    addResidual({j});
                    addResidual({j});
                }
            }
        }
        LinkJacobian hand;
        const double det = H[0] * H[2] - H[1] * H[1];
        for (std::int32_t side = 0; side < 2; ++side) {
            for (std::size_t q = 0; q < dg[side][0].size(); ++q) {
                hand.dA[side].push_back(-(H[2] * dg[side][0][q] - H[1] * dg[side][1][q]) / det);
                hand.dK[side].push_back(-(-H[1] * dg[side][0][q] + H[0] * dg[side][1][q]) / det);
            }
        }
        ExpectJacobiansAgree(CurveMethodJacobian(problem, method, A, K), hand, 1e-10);
    }
}

// A steep anchor whose logistic overflows at the far points (D a |u - b| above
// 709, where its probabilities are exactly 0 or 1 and their derivatives 0):
// the derivatives there are 0, not undefined, and the Jacobian is the whole
// link's.
TEST(EstimationErrors, SteepAnchorWhoseLogisticOverflowsHasFiniteDerivatives) {
    MixedLinkProblem problem = MixedProblem();
    problem.toAnchors[1].a = 70.0;
    problem.fromAnchors[1].a = 64.0;
    problem.toGrid = EvenGrid(21, -6.0, 6.0);
    problem.fromCovariance = EveryParameter(problem.fromAnchors, 0.004, true);
    problem.toCovariance = EveryParameter(problem.toAnchors, 0.002, false);
    for (const CurveCriterion method : {CurveCriterion::StockingLord, CurveCriterion::Haebara}) {
        SCOPED_TRACE(method == CurveCriterion::Haebara ? "HB" : "SL");
        const MixedMinimum at = Minimum(problem, method, 1.0, 0.0);
        ASSERT_TRUE(at.converged);
        const LinkJacobian got = CurveMethodJacobian(problem, method, at.A, at.K);
        ExpectJacobiansAgree(got, ReferenceJacobian(problem, method, at), 1e-6);
    }
}

// The moment methods' constants of problem (sigma: mean/sigma).
MethodResult Moments(const MixedLinkProblem& problem, bool sigma) {
    PreparedLink link;
    PrepareLink(problem, link);
    MethodResult meanMean, meanSigma;
    MomentMethods(link, meanMean, meanSigma);
    return sigma ? meanSigma : meanMean;
}

TEST(EstimationErrors, MomentMethodsAgreeWithDifferencesOfTheirConstants) {
    for (const bool fixA : {false, true}) {
        for (const bool sigma : {false, true}) {
            SCOPED_TRACE(std::string(sigma ? "mean/sigma" : "mean/mean") + (fixA ? ", fixA" : ""));
            MixedLinkProblem problem = MixedProblem();
            problem.fixA = fixA;
            problem.fromCovariance = EveryParameter(problem.fromAnchors, 0.004, true);
            problem.toCovariance = EveryParameter(problem.toAnchors, 0.002, true);
            const MethodResult at = Moments(problem, sigma);
            if (sigma && fixA) {
                // With A held mean/sigma would be mean/mean: it is not defined.
                EXPECT_FALSE(at.defined);
                continue;
            }
            LinkJacobian reference;
            for (std::int32_t side = 0; side < 2; ++side) {
                for (const AnchorParameter& parameter : (side == 0 ? problem.fromCovariance : problem.toCovariance).parameters) {
                    MixedLinkProblem moved = problem;
                    double& value = ParameterValue((side == 0 ? moved.fromAnchors : moved.toAnchors)[parameter.pair], parameter);
                    const double h = 1e-6;
                    value += h;
                    const MethodResult up = Moments(moved, sigma);
                    value -= 2.0 * h;
                    const MethodResult down = Moments(moved, sigma);
                    reference.dA[side].push_back((up.estimate.A - down.estimate.A) / (2.0 * h));
                    reference.dK[side].push_back((up.estimate.K - down.estimate.K) / (2.0 * h));
                }
            }
            ExpectJacobiansAgree(MomentMethodJacobian(problem, sigma, at.estimate.A), reference, 1e-7);
        }
    }
}

TEST(EstimationErrors, ZeroCovarianceGivesZerosAndScaledCovarianceScalesByItsRoot) {
    MixedLinkProblem problem = MixedProblem();
    problem.symmetric = true;
    problem.fromCovariance = EveryParameter(problem.fromAnchors, 0.004, true);
    problem.toCovariance = EveryParameter(problem.toAnchors, 0.002, false);
    LinkAnalysis record;
    ASSERT_TRUE(AnalyseMixedLink(problem, record)) << record.summary.whyNot;
    MixedLinkProblem zero = problem;
    std::fill(zero.fromCovariance.matrix.begin(), zero.fromCovariance.matrix.end(), 0.0);
    std::fill(zero.toCovariance.matrix.begin(), zero.toCovariance.matrix.end(), 0.0);
    MixedLinkProblem scaled = problem;
    const double s = 7.3;
    for (double& v : scaled.fromCovariance.matrix) v *= s;
    for (double& v : scaled.toCovariance.matrix) v *= s;
    LinkAnalysis zeroRecord = record, scaledRecord = record;
    EstimationStandardErrors(zero, zeroRecord);
    EstimationStandardErrors(scaled, scaledRecord);
    for (const LinkMethod m : {LinkMethod::MeanMean, LinkMethod::MeanSigma, LinkMethod::Haebara, LinkMethod::StockingLord}) {
        SCOPED_TRACE(LinkMethodName(m));
        const EstimationErrors& e = Method(record, m).estimation;
        ASSERT_TRUE(e.defined);
        EXPECT_GT(e.seA, 0.0);
        EXPECT_EQ(Method(zeroRecord, m).estimation.seA, 0.0);
        EXPECT_EQ(Method(zeroRecord, m).estimation.seK, 0.0);
        EXPECT_EQ(Method(zeroRecord, m).estimation.covAK, 0.0);
        const EstimationErrors& t = Method(scaledRecord, m).estimation;
        EXPECT_NEAR(t.seA, std::sqrt(s) * e.seA, 1e-12 * std::sqrt(s) * e.seA);
        EXPECT_NEAR(t.seK, std::sqrt(s) * e.seK, 1e-12 * std::sqrt(s) * e.seK);
        EXPECT_NEAR(t.covAK, s * e.covAK, 1e-12 * s * std::fabs(e.covAK));
    }
    // The summary's combination of both kinds of error.
    ASSERT_TRUE(record.summary.combinedDefined);
    const EstimationErrors& carried = Refined(record).estimation;
    EXPECT_DOUBLE_EQ(record.summary.combinedSeK * record.summary.combinedSeK,
                     carried.seK * carried.seK + record.jackknife.seK * record.jackknife.seK);
    // Without a covariance on either test there are none, and the record says why.
    MixedLinkProblem none = problem;
    none.fromCovariance = AnchorCovariance{};
    none.toCovariance = AnchorCovariance{};
    LinkAnalysis noneRecord = record;
    EstimationStandardErrors(none, noneRecord);
    EXPECT_FALSE(Refined(noneRecord).estimation.defined);
    EXPECT_FALSE(Refined(noneRecord).estimation.whyNot.empty());
    EXPECT_FALSE(noneRecord.summary.combinedDefined);
}

// Links of FROM parameters drawn 2,000 times from N(p, Sigma): the SDs of
// their A and K agree with the delta method's SEs within the draws' own error
// (an SD of n draws errs by about SD / sqrt(2 (n - 1)): 1.6 %; four of those
// allowed). Fixed seed.
TEST(EstimationErrors, SpreadOfLinksOfDrawnParametersIsTheDeltaMethodsError) {
    MixedLinkProblem problem = MixedProblem();
    problem.fromCovariance = EveryParameter(problem.fromAnchors, 0.0004, true);
    const MixedMinimum at = Minimum(problem, CurveCriterion::StockingLord, 1.0, 0.0);
    ASSERT_TRUE(at.converged);
    const EstimationErrors delta =
        ErrorsOf(problem, CurveMethodJacobian(problem, CurveCriterion::StockingLord, at.A, at.K));
    const AnchorCovariance& covariance = problem.fromCovariance;
    const Eigen::Index n = static_cast<Eigen::Index>(covariance.parameters.size());
    const Eigen::MatrixXd sigma = Eigen::Map<const Eigen::MatrixXd>(covariance.matrix.data(), n, n);
    const Eigen::MatrixXd root = sigma.llt().matrixL();
    std::mt19937_64 generator(20270102);
    std::normal_distribution<double> normal;
    const std::int32_t draws = 2000;
    double sumA = 0.0, sumK = 0.0, squaresA = 0.0, squaresK = 0.0;
    for (std::int32_t d = 0; d < draws; ++d) {
        Eigen::VectorXd z(n);
        for (Eigen::Index i = 0; i < n; ++i) z(i) = normal(generator);
        const Eigen::VectorXd shift = root * z;
        MixedLinkProblem drawn = problem;
        for (Eigen::Index i = 0; i < n; ++i) {
            const AnchorParameter& parameter = covariance.parameters[static_cast<std::size_t>(i)];
            ParameterValue(drawn.fromAnchors[parameter.pair], parameter) += shift(i);
        }
        const MixedMinimum m = Minimum(drawn, CurveCriterion::StockingLord, at.A, at.K);
        ASSERT_TRUE(m.converged) << "draw " << d << ": " << m.whyNot;
        sumA += m.A;
        sumK += m.K;
        squaresA += m.A * m.A;
        squaresK += m.K * m.K;
    }
    const double sdA = std::sqrt((squaresA - sumA * sumA / draws) / (draws - 1));
    const double sdK = std::sqrt((squaresK - sumK * sumK / draws) / (draws - 1));
    const double allowed = 4.0 / std::sqrt(2.0 * (draws - 1));
    EXPECT_NEAR(sdA, delta.seA, allowed * delta.seA);
    EXPECT_NEAR(sdK, delta.seK, allowed * delta.seK);
}

}  // namespace
