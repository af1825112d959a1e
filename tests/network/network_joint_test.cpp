// Haberman's least squares against independent calculations: forms made
// exactly from one set of items give back their coefficients, and noisy ones
// the minimum of the whole least-squares problem (item constants and form
// coefficients together) solved by its own normal equations.
#include <gtest/gtest.h>

#include <cmath>

#include "network/network_joint.h"

namespace {

MixedItem Item(const std::string& id, ItemModel model, double a, std::vector<double> b) {
    MixedItem item;
    item.id = id;
    item.model = model;
    item.D = 1.7;
    item.a = a;
    item.b = std::move(b);
    if (model == ItemModel::ThreePL) item.c = 0.2;
    return item;
}

// Three forms of 2PL, 3PL and GRM items: item j on form t's scale, theta_base
// = A_t theta + K_t, with noise on each parameter.
JointProblem Forms(const double A[3], const double K[3], const double noise[][4]) {
    const struct {
        ItemModel model;
        double a;
        std::vector<double> b;
        std::vector<std::int32_t> forms;
    } base[] = {{ItemModel::TwoPL, 1.1, {-0.5}, {0, 1}},        {ItemModel::ThreePL, 0.9, {0.4}, {0, 1, 2}},
                {ItemModel::GRM, 1.3, {-1.0, 0.2, 1.1}, {1, 2}}, {ItemModel::TwoPL, 0.7, {1.2}, {0, 2}},
                {ItemModel::TwoPL, 1.5, {-1.4}, {0, 1, 2}}};
    JointProblem problem;
    problem.forms.resize(3);
    for (std::size_t j = 0; j < std::size(base); ++j) {
        std::vector<JointMember> members;
        for (const std::int32_t t : base[j].forms) {
            std::vector<double> b;
            for (double location : base[j].b) b.push_back((location - K[t]) / A[t] + noise[j][t]);
            members.push_back({t, static_cast<std::int32_t>(problem.forms[t].size())});
            problem.forms[t].push_back(Item("I" + std::to_string(j), base[j].model,
                                            base[j].a * A[t] * (1.0 + noise[j][3] * (t + 1)), b));
        }
        problem.common.push_back(members);
    }
    return problem;
}

// Solves the dense system M x = r (Gauss-Jordan, partial pivoting).
std::vector<double> Solve(std::vector<std::vector<double>> M, std::vector<double> r) {
    const std::size_t n = r.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t i = c + 1; i < n; ++i) {
            if (std::fabs(M[i][c]) > std::fabs(M[p][c])) p = i;
        }
        std::swap(M[c], M[p]);
        std::swap(r[c], r[p]);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == c) continue;
            const double f = M[i][c] / M[c][c];
            for (std::size_t j = c; j < n; ++j) M[i][j] -= f * M[c][j];
            r[i] -= f * r[c];
        }
    }
    for (std::size_t i = 0; i < n; ++i) r[i] /= M[i][i];
    return r;
}

// The least squares of rows (x_coefficients, y) written out: x = (X'X)^-1 X'y.
std::vector<double> LeastSquares(const std::vector<std::pair<std::vector<double>, double>>& rows, std::size_t n) {
    std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0));
    std::vector<double> r(n, 0.0);
    for (const auto& [x, y] : rows) {
        for (std::size_t i = 0; i < n; ++i) {
            r[i] += x[i] * y;
            for (std::size_t j = 0; j < n; ++j) M[i][j] += x[i] * x[j];
        }
    }
    return Solve(M, r);
}

}  // namespace

TEST(NetworkJoint, FormsMadeExactlyFromOneSetOfItemsGiveBackTheirCoefficients) {
    const double A[3] = {1.0, 1.2, 0.85}, K[3] = {0.0, 0.3, -0.4};
    const double none[5][4] = {};
    std::vector<double> a, k;
    std::string whyNot;
    ASSERT_TRUE(HabermanCoefficients(Forms(A, K, none), -1, a, k, whyNot)) << whyNot;
    for (std::int32_t t = 0; t < 3; ++t) {
        EXPECT_NEAR(a[t], A[t], 1e-13);
        EXPECT_NEAR(k[t], K[t], 1e-13);
    }
}

TEST(NetworkJoint, NoisyFormsGiveTheMinimumOfTheWholeLeastSquares) {
    const double A[3] = {1.0, 1.2, 0.85}, K[3] = {0.0, 0.3, -0.4};
    const double noise[5][4] = {{0.05, -0.03, 0.02, 0.01}, {-0.04, 0.06, -0.02, -0.02}, {0.03, 0.01, -0.05, 0.015},
                                {0.02, -0.01, 0.04, -0.01}, {-0.06, 0.02, 0.03, 0.02}};
    const JointProblem problem = Forms(A, K, noise);
    for (const std::int32_t leftOut : {-1, 1}) {
        SCOPED_TRACE(leftOut);
        std::vector<double> a, k;
        std::string whyNot;
        ASSERT_TRUE(HabermanCoefficients(problem, leftOut, a, k, whyNot)) << whyNot;
        // Stage 1, unknowns (alpha_0 ... alpha_4, log A_1, log A_2): log(D a_jt) = alpha_j + log A_t.
        const std::size_t J = problem.common.size();
        std::vector<std::pair<std::vector<double>, double>> rows;
        for (std::size_t j = 0; j < J; ++j) {
            if (static_cast<std::int32_t>(j) == leftOut) continue;
            for (const JointMember& m : problem.common[j]) {
                std::vector<double> x(J + 2, 0.0);
                x[j] = 1.0;
                if (m.form > 0) x[J + m.form - 1] = 1.0;
                const MixedItem& item = problem.forms[m.form][m.item];
                rows.push_back({x, std::log(item.D * item.a)});
            }
        }
        // A left-out item's alpha has no row: hold it at 0 by a row of its own.
        if (leftOut >= 0) {
            std::vector<double> x(J + 2, 0.0);
            x[leftOut] = 1.0;
            rows.push_back({x, 0.0});
        }
        const std::vector<double> first = LeastSquares(rows, J + 2);
        const double A1 = std::exp(first[J]), A2 = std::exp(first[J + 1]);
        EXPECT_NEAR(a[1], A1, 1e-12);
        EXPECT_NEAR(a[2], A2, 1e-12);
        // Stage 2, unknowns (beta of every location, K_1, K_2): A_t b + K_t = beta.
        const double At[3] = {1.0, A1, A2};
        std::vector<std::pair<std::vector<double>, double>> second;
        std::size_t locations = 0;
        for (std::size_t j = 0; j < J; ++j) locations += problem.forms[problem.common[j][0].form][problem.common[j][0].item].b.size();
        std::size_t offset = 0;
        for (std::size_t j = 0; j < J; ++j) {
            const std::size_t count = problem.forms[problem.common[j][0].form][problem.common[j][0].item].b.size();
            for (std::size_t q = 0; q < count; ++q) {
                if (static_cast<std::int32_t>(j) == leftOut) {
                    std::vector<double> x(locations + 2, 0.0);
                    x[offset + q] = 1.0;
                    second.push_back({x, 0.0});
                    continue;
                }
                for (const JointMember& m : problem.common[j]) {
                    std::vector<double> x(locations + 2, 0.0);
                    x[offset + q] = 1.0;
                    if (m.form > 0) x[locations + m.form - 1] = -1.0;
                    second.push_back({x, At[m.form] * problem.forms[m.form][m.item].b[q]});
                }
            }
            offset += count;
        }
        const std::vector<double> betas = LeastSquares(second, locations + 2);
        EXPECT_NEAR(k[1], betas[locations], 1e-12);
        EXPECT_NEAR(k[2], betas[locations + 1], 1e-12);
        EXPECT_EQ(a[0], 1.0);
        EXPECT_EQ(k[0], 0.0);
    }
}

TEST(NetworkJoint, FormJoinedByNoSlopeOrLocationIsNotDetermined) {
    JointProblem problem;
    problem.forms.resize(3);
    // Forms 0 and 1 share a 2PL item; form 2 shares only a nominal item with form 0.
    problem.forms[0] = {Item("X", ItemModel::TwoPL, 1.0, {0.0}), Item("N", ItemModel::NRM, 1.0, {})};
    problem.forms[1] = {Item("X", ItemModel::TwoPL, 1.1, {0.2})};
    problem.forms[2] = {Item("N", ItemModel::NRM, 1.0, {})};
    problem.common = {{{0, 0}, {1, 0}}, {{0, 1}, {2, 0}}};
    std::vector<double> a, k;
    std::string whyNot;
    EXPECT_FALSE(HabermanCoefficients(problem, -1, a, k, whyNot));
    EXPECT_NE(whyNot.find("A is not determined"), std::string::npos);
}
