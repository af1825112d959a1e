// The joint Haebara and Stocking-Lord criteria of a network against plain
// references: the criterion written out here from the items' category
// probabilities, a two-form network against the two-test link where both
// recover the same exact coefficients, the criterion's exact derivatives
// against central differences of its value, and the derivatives of the
// minimum in the item parameters against central differences of the whole
// minimisation.
#include <gtest/gtest.h>

#include <cmath>

#include "network/network_joint.h"

namespace {

MixedItem Item(ItemModel model, double a, std::vector<double> b) {
    MixedItem item;
    item.model = model;
    item.D = 1.7;
    item.a = a;
    item.b = std::move(b);
    if (model == ItemModel::ThreePL) item.c = 0.2;
    return item;
}

MixedItem Nominal(std::vector<double> slopes, std::vector<double> intercepts) {
    MixedItem item;
    item.model = ItemModel::NRM;
    item.slopes = std::move(slopes);
    item.intercepts = std::move(intercepts);
    return item;
}

// Three forms (or the first two) of 2PL, 3PL, GRM, GPCM and NRM items: item j
// on form t's scale, theta_base = A_t theta + K_t, with noise on b and a.
JointProblem Forms(std::size_t formCount, double noise) {
    const double A[3] = {1.0, 1.2, 0.8}, K[3] = {0.0, 0.3, -0.4};
    const struct {
        MixedItem item;
        std::vector<std::int32_t> forms;
    } base[] = {{Item(ItemModel::TwoPL, 1.1, {-0.5}), {0, 1}},
                {Item(ItemModel::ThreePL, 0.9, {0.4}), {0, 1, 2}},
                {Item(ItemModel::GRM, 1.3, {-1.0, 0.2, 1.1}), {0, 1, 2}},
                {Item(ItemModel::GPCM, 0.8, {-0.6, 0.9}), {1, 2}},
                {Item(ItemModel::TwoPL, 0.7, {1.2}), {0, 2}},
                {Nominal({-1.0, 0.2, 0.8}, {0.3, 0.5, -0.8}), {0, 1, 2}},
                {Item(ItemModel::TwoPL, 1.5, {-1.4}), {0, 1, 2}}};
    JointProblem problem;
    problem.forms.resize(formCount);
    std::int32_t seen = 0;
    for (const auto& [item, forms] : base) {
        std::vector<JointMember> members;
        for (const std::int32_t t : forms) {
            if (t >= static_cast<std::int32_t>(formCount)) continue;
            // The item on form t's scale, moved a little from its exact place.
            const double wobble = noise * std::sin(3.7 * ++seen);
            MixedItem onForm = CarriedOnto(item, 1.0 / A[t], -K[t] / A[t]);
            onForm.a *= 1.0 + wobble;
            for (double& b : onForm.b) b += wobble;
            for (double& c : onForm.intercepts) c += wobble;
            members.push_back({t, static_cast<std::int32_t>(problem.forms[t].size())});
            problem.forms[t].push_back(onForm);
        }
        if (members.size() >= 2) problem.common.push_back(members);
    }
    return problem;
}

LinkGrid Grid() {
    LinkGrid grid;
    for (std::int32_t i = 0; i <= 24; ++i) {
        grid.theta.push_back(-3.0 + 0.25 * i);
        grid.weight.push_back(std::exp(-0.5 * grid.theta.back() * grid.theta.back()));
    }
    return grid;
}

// The joint criterion written out: for each form, its items carried by
// (A_t, K_t) against the mean of every member's carried parameters.
double Reference(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method,
                 const std::vector<double>& A, const std::vector<double>& K) {
    double total = 0.0;
    for (std::size_t t = 0; t < problem.forms.size(); ++t) {
        std::vector<std::pair<MixedItem, MixedItem>> pairs;   // carried, common
        for (const std::vector<JointMember>& members : problem.common) {
            for (const JointMember& m : members) {
                if (m.form != static_cast<std::int32_t>(t)) continue;
                MixedItem mean = problem.forms[t][m.item];
                double slope = 0.0, c = 0.0;
                for (double& b : mean.b) b = 0.0;
                for (std::size_t h = 0; h < mean.slopes.size(); ++h) mean.slopes[h] = mean.intercepts[h] = 0.0;
                for (const JointMember& other : members) {
                    const MixedItem& item = problem.forms[other.form][other.item];
                    const double a = A[other.form], k = K[other.form], n = static_cast<double>(members.size());
                    slope += item.a / a / n;
                    c += item.c / n;
                    for (std::size_t i = 0; i < item.b.size(); ++i) mean.b[i] += (a * item.b[i] + k) / n;
                    for (std::size_t h = 0; h < item.slopes.size(); ++h) {
                        mean.slopes[h] += item.slopes[h] / a / n;
                        mean.intercepts[h] += (item.intercepts[h] - item.slopes[h] * k / a) / n;
                    }
                }
                mean.a = slope;
                mean.c = c;
                pairs.push_back({CarriedOnto(problem.forms[t][m.item], A[t], K[t]), mean});
            }
        }
        double sum = 0.0, weights = 0.0, categories = 0.0;
        for (const auto& [carried, mean] : pairs) categories += CategoryCount(carried);
        for (std::size_t i = 0; i < grid.theta.size(); ++i) {
            double difference = 0.0, squares = 0.0;
            for (const auto& [carried, mean] : pairs) {
                std::vector<double> p(static_cast<std::size_t>(CategoryCount(carried))), q(p.size());
                CategoryProbabilities(carried, grid.theta[i], p.data());
                CategoryProbabilities(mean, grid.theta[i], q.data());
                for (std::size_t h = 0; h < p.size(); ++h) {
                    difference += static_cast<double>(h) * (q[h] - p[h]);
                    squares += (q[h] - p[h]) * (q[h] - p[h]);
                }
            }
            sum += grid.weight[i] * (method == CurveCriterion::Haebara ? squares : difference * difference);
            weights += grid.weight[i];
        }
        total += sum / (weights * (method == CurveCriterion::Haebara ? categories : 1.0));
    }
    return total;
}

// The joint minimum from Haberman's start.
void Minimum(const JointProblem& problem, const LinkGrid& grid, CurveCriterion method, std::vector<double>& A,
             std::vector<double>& K) {
    std::string whyNot;
    ASSERT_TRUE(HabermanCoefficients(problem, -1, A, K, whyNot)) << whyNot;
    const JointCurveCriterion criterion(problem, grid, method);
    ASSERT_TRUE(JointCurveMinimum(criterion, problem, -1, A, K, whyNot)) << whyNot;
}

constexpr CurveCriterion METHODS[] = {CurveCriterion::StockingLord, CurveCriterion::Haebara};

TEST(NetworkJointCurve, ExactFormsGiveBackTheirCoefficientsAsTheTwoTestLinkDoes) {
    const LinkGrid grid = Grid();
    for (const CurveCriterion method : METHODS) {
        std::vector<double> A, K;
        Minimum(Forms(3, 0.0), grid, method, A, K);
        EXPECT_NEAR(A[1], 1.2, 1e-8);
        EXPECT_NEAR(K[1], 0.3, 1e-8);
        EXPECT_NEAR(A[2], 0.8, 1e-8);
        EXPECT_NEAR(K[2], -0.4, 1e-8);
        // Two forms: the two-test link of form 2 onto form 1 by the same
        // criterion, one way, finds the same exact coefficients.
        const JointProblem two = Forms(2, 0.0);
        Minimum(two, grid, method, A, K);
        MixedLinkProblem link;
        for (const std::vector<JointMember>& members : two.common) {
            link.fromAnchors.push_back(two.forms[1][members[1].item]);
            link.toAnchors.push_back(two.forms[0][members[0].item]);
        }
        link.toGrid = grid;
        PreparedLink prepared;
        PrepareLink(link, prepared);
        const MixedMinimum direct = MinimiseMixed(prepared, method, -1, 1.0, 0.0);
        ASSERT_TRUE(direct.converged) << direct.whyNot;
        EXPECT_NEAR(A[1], direct.A, 1e-8);
        EXPECT_NEAR(K[1], direct.K, 1e-8);
    }
}

TEST(NetworkJointCurve, NoisyFormsMinimiseTheCriterionWrittenOut) {
    const LinkGrid grid = Grid();
    const JointProblem problem = Forms(3, 0.08);
    for (const CurveCriterion method : METHODS) {
        std::vector<double> A, K;
        Minimum(problem, grid, method, A, K);
        const JointCurveCriterion criterion(problem, grid, method);
        const double at = Reference(problem, grid, method, A, K);
        EXPECT_GT(at, 1e-6);   // the noise leaves a criterion to minimise
        EXPECT_NEAR(criterion.Value(A, K, -1), at, 1e-12 * at);
        // Stationary: every coefficient's central difference of the reference
        // is 0 against the criterion's size, and moving it raises the criterion.
        for (std::size_t t = 1; t < 3; ++t) {
            for (std::vector<double>* v : {&A, &K}) {
                const double h = 1e-5, start = (*v)[t];
                (*v)[t] = start + h;
                const double up = Reference(problem, grid, method, A, K);
                (*v)[t] = start - h;
                const double down = Reference(problem, grid, method, A, K);
                (*v)[t] = start;
                EXPECT_NEAR((up - down) / (2 * h), 0.0, 1e-5 * at);
                EXPECT_GT(up, at);
                EXPECT_GT(down, at);
            }
        }
        // A leave-one-out minimum from the whole one, stepped by the whole
        // criterion's Hessian, is the one its own Newton steps reach.
        const Eigen::MatrixXd whole = JointCurveHessian(criterion, problem, JointFree(problem, A, K), -1);
        std::vector<double> nearA = A, nearK = K, ownA = A, ownK = K;
        std::string why;
        ASSERT_TRUE(JointCurveMinimum(criterion, problem, 2, nearA, nearK, why, &whole)) << why;
        ASSERT_TRUE(JointCurveMinimum(criterion, problem, 2, ownA, ownK, why)) << why;
        for (std::size_t t = 1; t < 3; ++t) {
            EXPECT_GT(std::fabs(nearA[t] - A[t]), 1e-5);   // leaving the item out moves the solution
            EXPECT_NEAR(nearA[t], ownA[t], 1e-9);
            EXPECT_NEAR(nearK[t], ownK[t], 1e-9);
        }
        // Haberman's start is not the minimum: the criterion moved it.
        std::vector<double> hA, hK;
        std::string whyNot;
        ASSERT_TRUE(HabermanCoefficients(problem, -1, hA, hK, whyNot));
        EXPECT_GT(std::fabs(hA[1] - A[1]) + std::fabs(hK[2] - K[2]), 1e-4);
    }
}

TEST(NetworkJointCurve, DerivativesInTheItemsAreThoseOfTheWholeMinimisation) {
    const LinkGrid grid = Grid();
    const JointProblem problem = Forms(3, 0.08);
    for (const CurveCriterion method : METHODS) {
        std::vector<double> A, K;
        Minimum(problem, grid, method, A, K);
        const JointCurveCriterion criterion(problem, grid, method);
        const Eigen::LDLT<Eigen::MatrixXd> hessian(JointCurveHessian(criterion, problem, JointFree(problem, A, K), -1));
        // A slope, a location, an asymptote and a nominal intercept, on three forms.
        const struct {
            std::int32_t form, item;
            AnchorParameter parameter;
        } cases[] = {{0, 0, {0, ItemParameter::Slope, 0}},       {1, 1, {1, ItemParameter::Location, 0}},
                     {2, 0, {0, ItemParameter::Asymptote, 0}},   {1, 2, {2, ItemParameter::Location, 2}},
                     {2, 4, {4, ItemParameter::CategoryIntercept, 1}}};
        for (const auto& [form, item, parameter] : cases) {
            std::vector<std::vector<double>> dAs, dKs;
            JointCurveSensitivities(criterion, problem, A, K, hessian, {{form, parameter}}, dAs, dKs);
            const std::vector<double>& dA = dAs.front();
            const std::vector<double>& dK = dKs.front();
            JointProblem up = problem, down = problem;
            const double start = ParameterValue(up.forms[form][item], parameter), h = 1e-4;
            ParameterValue(up.forms[form][item], parameter) = start + h;
            ParameterValue(down.forms[form][item], parameter) = start - h;
            std::vector<double> upA = A, upK = K, downA = A, downK = K;
            std::string whyNot;
            ASSERT_TRUE(JointCurveMinimum(JointCurveCriterion(up, grid, method), up, -1, upA, upK, whyNot));
            ASSERT_TRUE(JointCurveMinimum(JointCurveCriterion(down, grid, method), down, -1, downA, downK, whyNot));
            double largest = 0.0;
            for (std::size_t t = 1; t < 3; ++t) {
                largest = std::fmax(largest, std::fabs(dA[t]) + std::fabs(dK[t]));
                EXPECT_NEAR(dA[t], (upA[t] - downA[t]) / (2 * h), 1e-4 * std::fabs(dA[t]) + 1e-7);
                EXPECT_NEAR(dK[t], (upK[t] - downK[t]) / (2 * h), 1e-4 * std::fabs(dK[t]) + 1e-7);
            }
            EXPECT_GT(largest, 1e-3);   // the parameter moves the solution
            EXPECT_EQ(dA[0], 0.0);
            EXPECT_EQ(dK[0], 0.0);
        }
    }
}

// A hub and five leaves: form 1 shares two items with each other form, so
// its criterion moves with ten free coefficients (more than one jet holds)
// and with more item parameters than one jet takes at a time, and one more
// item with form 2 under two of its own rows; items of every model, moved a
// little from their exact places.
JointProblem Hub(bool fixA) {
    const MixedItem kinds[] = {Item(ItemModel::TwoPL, 1.1, {-0.5}), Item(ItemModel::ThreePL, 0.9, {0.4}),
                               Item(ItemModel::GRM, 1.3, {-1.0, 0.2, 1.1}), Item(ItemModel::GPCM, 0.8, {-0.6, 0.9}),
                               Nominal({-1.0, 0.2, 0.8}, {0.3, 0.5, -0.8}), Item(ItemModel::PCM, 1.0, {-0.2, 0.7})};
    const double A[6] = {1.0, 1.1, 0.9, 1.2, 0.85, 1.05}, K[6] = {0.0, 0.2, -0.3, 0.1, 0.4, -0.15};
    JointProblem problem;
    problem.forms.resize(6);
    problem.fixA = fixA;
    std::int32_t seen = 0;
    for (std::int32_t leaf = 0; leaf < 6; ++leaf) {
        if (leaf == 1) continue;
        for (std::int32_t copy = 0; copy < 2; ++copy) {
            MixedItem item = kinds[(leaf + 2 * copy) % 6];
            for (double& b : item.b) b += 0.3 * copy - 0.1 * leaf;
            std::vector<JointMember> members;
            for (const std::int32_t t : {1, leaf}) {
                const double wobble = 0.06 * std::sin(2.3 * ++seen);
                MixedItem onForm = CarriedOnto(item, 1.0 / A[t], -K[t] / A[t]);
                onForm.a *= 1.0 + wobble;
                for (double& b : onForm.b) b += wobble;
                for (double& c : onForm.intercepts) c += wobble;
                members.push_back({t, static_cast<std::int32_t>(problem.forms[t].size())});
                problem.forms[t].push_back(onForm);
            }
            problem.common.push_back(members);
        }
    }
    // An item that two of the hub's rows and one of form 2's name (pairs can
    // join two items of one form): the hub compares each of its two with it.
    std::vector<JointMember> twice;
    for (const std::int32_t t : {1, 1, 2}) {
        const double wobble = 0.06 * std::sin(2.3 * ++seen);
        MixedItem onForm = CarriedOnto(kinds[1], 1.0 / A[t], -K[t] / A[t]);
        onForm.a *= 1.0 + wobble;
        onForm.b[0] += wobble;
        twice.push_back({t, static_cast<std::int32_t>(problem.forms[t].size())});
        problem.forms[t].push_back(onForm);
    }
    problem.common.push_back(twice);
    return problem;
}

// The free coefficients of the hub's solution by Haberman's way, moved off
// any stationary point.
std::vector<double> HubPoint(const JointProblem& problem) {
    std::vector<double> A, K;
    std::string whyNot;
    EXPECT_TRUE(HabermanCoefficients(problem, -1, A, K, whyNot)) << whyNot;
    std::vector<double> x = JointFree(problem, A, K);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.02 * std::cos(1.7 * static_cast<double>(i));
    return x;
}

TEST(NetworkJointCurve, ExactDerivativesAreThoseOfTheValue) {
    const LinkGrid grid = Grid();
    for (const bool fixA : {false, true}) {
        const JointProblem problem = Hub(fixA);
        const std::vector<double> x = HubPoint(problem);
        for (const CurveCriterion method : METHODS) {
            const JointCurveCriterion criterion(problem, grid, method);
            // Without an item too (leftOut 3: a pair of the hub and form 3).
            for (const std::int32_t leftOut : {-1, 3}) {
                const auto value = [&](const std::vector<double>& y) {
                    std::vector<double> A, K;
                    JointFromFree(problem, y, A, K);
                    return criterion.Value(A, K, leftOut);
                };
                const Eigen::VectorXd g = JointCurveGradient(criterion, problem, x, leftOut);
                const Eigen::MatrixXd H = JointCurveHessian(criterion, problem, x, leftOut);
                ASSERT_EQ(g.size(), static_cast<Eigen::Index>(x.size()));
                const double scale = H.cwiseAbs().maxCoeff();
                for (std::size_t i = 0; i < x.size(); ++i) {
                    const double h = 1e-5;
                    std::vector<double> up = x, down = x;
                    up[i] += h;
                    down[i] -= h;
                    EXPECT_NEAR(g[static_cast<Eigen::Index>(i)], (value(up) - value(down)) / (2 * h), 1e-7 * scale);
                    const Eigen::VectorXd column =
                        (JointCurveGradient(criterion, problem, up, leftOut) -
                         JointCurveGradient(criterion, problem, down, leftOut)) / (2 * h);
                    for (std::size_t k = 0; k < x.size(); ++k) {
                        EXPECT_NEAR(H(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(i)),
                                    column[static_cast<Eigen::Index>(k)], 1e-7 * scale);
                    }
                }
                EXPECT_GT(scale, 1e-3);
                // Leaves share no item: Haebara's criterion, a sum over the
                // pairs, does not join their coefficients (A of forms 2 and 3).
                if (!fixA && method == CurveCriterion::Haebara) {
                    EXPECT_EQ(H(2, 4), 0.0);
                }
            }
        }
    }
}

TEST(NetworkJointCurve, ParameterDerivativesAreThoseOfTheGradient) {
    const LinkGrid grid = Grid();
    const JointProblem problem = Hub(false);
    const std::vector<double> x = HubPoint(problem);
    std::vector<double> A, K;
    JointFromFree(problem, x, A, K);
    // Every parameter of the hub's items (more than one jet's worth, of every
    // model) and two of a leaf's.
    std::vector<JointParameter> parameters;
    for (std::size_t i = 0; i < problem.forms[1].size(); ++i) {
        const MixedItem& item = problem.forms[1][i];
        const std::int32_t pair = static_cast<std::int32_t>(i);
        if (item.model == ItemModel::NRM) {
            parameters.push_back({1, {pair, ItemParameter::CategorySlope, 2}});
            parameters.push_back({1, {pair, ItemParameter::CategoryIntercept, 1}});
            continue;
        }
        parameters.push_back({1, {pair, ItemParameter::Slope, 0}});
        for (std::size_t k = 0; k < item.b.size(); ++k) {
            parameters.push_back({1, {pair, ItemParameter::Location, static_cast<std::int32_t>(k)}});
        }
        if (item.model == ItemModel::ThreePL) parameters.push_back({1, {pair, ItemParameter::Asymptote, 0}});
    }
    parameters.push_back({4, {0, ItemParameter::CategorySlope, 1}});   // a nominal item
    parameters.push_back({4, {1, ItemParameter::Location, 0}});
    ASSERT_GT(parameters.size(), 16u);
    for (const CurveCriterion method : METHODS) {
        const JointCurveCriterion criterion(problem, grid, method);
        const Eigen::MatrixXd mixed = criterion.ParameterDerivatives(A, K, parameters);
        for (std::size_t q = 0; q < parameters.size(); ++q) {
            const auto& [form, parameter] = parameters[q];
            JointProblem up = problem, down = problem;
            const double start = ParameterValue(up.forms[form][parameter.pair], parameter), h = 1e-5;
            ParameterValue(up.forms[form][parameter.pair], parameter) = start + h;
            ParameterValue(down.forms[form][parameter.pair], parameter) = start - h;
            const Eigen::VectorXd reference = (JointCurveGradient(JointCurveCriterion(up, grid, method), up, x, -1) -
                                               JointCurveGradient(JointCurveCriterion(down, grid, method), down, x, -1)) /
                                              (2 * h);
            const double scale = reference.cwiseAbs().maxCoeff();
            EXPECT_GT(scale, 1e-4) << q;   // the parameter moves the gradient
            for (Eigen::Index k = 0; k < reference.size(); ++k) {
                EXPECT_NEAR(mixed(k, static_cast<Eigen::Index>(q)), reference[k], 1e-7 * scale + 1e-12);
            }
        }
    }
}

}  // namespace
