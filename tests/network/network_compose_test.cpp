// The compositions of a network against independent calculations: each
// coefficient written out by hand, every derivative against central
// differences of the composition recomputed from moved links, and the
// anchors' covariance against the matrix product J V J' written out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "network/network.h"

namespace {

NetworkLink Link(double A, double K, double varA, double varK, double covAK) {
    NetworkLink link;
    link.A = A;
    link.K = K;
    link.seDefined = true;
    link.varA = varA;
    link.varK = varK;
    link.covAK = covAK;
    return link;
}

std::vector<NetworkLink> ThreeLinks() {
    return {Link(1.1, 0.2, 4e-4, 9e-4, 1e-4), Link(0.9, -0.3, 1e-4, 4e-4, -5e-5), Link(1.25, 0.05, 9e-4, 1e-4, 2e-5)};
}

// Central differences of f (A, K) in each link's A and K (4 per link, as the
// jacobian's entries), step h.
std::vector<std::array<double, 4>> Differences(const std::vector<NetworkLink>& links,
                                               const std::function<std::pair<double, double>(const std::vector<NetworkLink>&)>& f) {
    const double h = 1e-6;
    std::vector<std::array<double, 4>> d(links.size());
    for (std::size_t l = 0; l < links.size(); ++l) {
        for (std::int32_t which = 0; which < 2; ++which) {
            std::vector<NetworkLink> up = links, down = links;
            (which == 0 ? up[l].A : up[l].K) += h;
            (which == 0 ? down[l].A : down[l].K) -= h;
            const auto [aUp, kUp] = f(up);
            const auto [aDown, kDown] = f(down);
            d[l][which] = (aUp - aDown) / (2 * h);
            d[l][2 + which] = (kUp - kDown) / (2 * h);
        }
    }
    return d;
}

void ExpectJacobian(const NetworkCoefficients& c, const std::vector<std::array<double, 4>>& d) {
    ASSERT_EQ(c.jacobian.size(), d.size());
    for (std::size_t l = 0; l < d.size(); ++l) {
        for (std::int32_t e = 0; e < 4; ++e) {
            SCOPED_TRACE("link " + std::to_string(l) + " entry " + std::to_string(e));
            EXPECT_NEAR(c.jacobian[l][e], d[l][e], 1e-8);
        }
    }
}

// Var = sum_l J_l V_l J_l', the 2 x 2 products written out entry by entry.
void ExpectCovariance(const NetworkCoefficients& c, const std::vector<NetworkLink>& links) {
    double v[2][2] = {{0, 0}, {0, 0}};
    for (std::size_t l = 0; l < links.size(); ++l) {
        const double J[2][2] = {{c.jacobian[l][0], c.jacobian[l][1]}, {c.jacobian[l][2], c.jacobian[l][3]}};
        const double V[2][2] = {{links[l].varA, links[l].covAK}, {links[l].covAK, links[l].varK}};
        for (int r = 0; r < 2; ++r) {
            for (int s = 0; s < 2; ++s) {
                for (int i = 0; i < 2; ++i) {
                    for (int j = 0; j < 2; ++j) v[r][s] += J[r][i] * V[i][j] * J[s][j];
                }
            }
        }
    }
    EXPECT_TRUE(c.seDefined);
    EXPECT_NEAR(c.varA, v[0][0], 1e-15);
    EXPECT_NEAR(c.varK, v[1][1], 1e-15);
    EXPECT_NEAR(c.covAK, v[0][1], 1e-15);
}

std::pair<double, double> Path(const std::vector<NetworkLink>& links, const std::vector<std::int32_t>& steps) {
    // theta_next = a theta + k, step after step.
    double A = 1.0, K = 0.0;
    for (const std::int32_t l : steps) {
        K = links[l].A * K + links[l].K;
        A = links[l].A * A;
    }
    return {A, K};
}

}  // namespace

TEST(NetworkCompose, PathIsTheStepsOneAfterAnotherWithItsDerivativesAndCovariance) {
    const std::vector<NetworkLink> links = ThreeLinks();
    const struct {
        const char* name;
        std::vector<std::int32_t> steps;
        double A, K;
    } cases[] = {
        {"one link", {1}, 0.9, -0.3},
        // (1.1, 0.2) then (0.9, -0.3): A = 0.99, K = 0.9 * 0.2 - 0.3.
        {"two links", {0, 1}, 0.99, -0.12},
        // then (1.25, 0.05): A = 1.2375, K = 1.25 * -0.12 + 0.05.
        {"three links", {0, 1, 2}, 1.2375, -0.1},
        {"the other order", {2, 1, 0}, 1.2375, 0.9 * 1.1 * 0.05 + 1.1 * -0.3 + 0.2},
        {"no link", {}, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkCoefficients path = ComposePath(links, c.steps);
        EXPECT_NEAR(path.A, c.A, 1e-15);
        EXPECT_NEAR(path.K, c.K, 1e-15);
        ExpectJacobian(path, Differences(links, [&](const std::vector<NetworkLink>& moved) { return Path(moved, c.steps); }));
        ExpectCovariance(path, links);
    }
}

TEST(NetworkCompose, BisectorWeighsEachPathByItsSlopeAndCarriesTheSharedLinksOnce) {
    const std::vector<NetworkLink> links = ThreeLinks();
    // Paths {0, 1} and {2, 1} share link 1.
    auto average = [](const std::vector<NetworkLink>& moved) {
        const auto [a1, k1] = Path(moved, {0, 1});
        const auto [a2, k2] = Path(moved, {2, 1});
        const double w1 = 1.0 / std::sqrt(1.0 + a1 * a1), w2 = 1.0 / std::sqrt(1.0 + a2 * a2);
        return std::make_pair((w1 * a1 + w2 * a2) / (w1 + w2), (w1 * k1 + w2 * k2) / (w1 + w2));
    };
    const NetworkCoefficients p1 = ComposePath(links, {0, 1}), p2 = ComposePath(links, {2, 1});
    NetworkCoefficients mean = BisectorAverage({&p1, &p2});
    AnchorChoiceCovariance(links, mean);
    const auto [A, K] = average(links);
    EXPECT_NEAR(mean.A, A, 1e-15);
    EXPECT_NEAR(mean.K, K, 1e-15);
    ExpectJacobian(mean, Differences(links, average));
    ExpectCovariance(mean, links);
    // Two equal paths average to themselves.
    const NetworkCoefficients same = BisectorAverage({&p1, &p1});
    EXPECT_NEAR(same.A, p1.A, 1e-15);
    EXPECT_NEAR(same.K, p1.K, 1e-15);
}

TEST(NetworkCompose, OneFormOntoAnotherThroughTheBase) {
    const std::vector<NetworkLink> links = ThreeLinks();
    // Form f onto the base by link 0, form t by links 2 then 1; f onto t:
    // theta_t = (A_f theta + K_f - K_t) / A_t.
    auto relative = [](const std::vector<NetworkLink>& moved) {
        const auto [af, kf] = Path(moved, {0});
        const auto [at, kt] = Path(moved, {2, 1});
        return std::make_pair(af / at, (kf - kt) / at);
    };
    NetworkCoefficients c = RelativeCoefficients(ComposePath(links, {0}), ComposePath(links, {2, 1}));
    AnchorChoiceCovariance(links, c);
    const auto [A, K] = relative(links);
    EXPECT_NEAR(c.A, A, 1e-15);
    EXPECT_NEAR(c.K, K, 1e-15);
    // At any theta the two ways agree.
    const auto [at, kt] = Path(links, {2, 1});
    for (const double theta : {-2.0, 0.5, 3.0}) EXPECT_NEAR(at * (c.A * theta + c.K) + kt, 1.1 * theta + 0.2, 1e-14);
    ExpectJacobian(c, Differences(links, relative));
    ExpectCovariance(c, links);
}

TEST(NetworkCompose, LinkWithoutJackknifeLeavesEveryCompositionThroughItWithoutSe) {
    std::vector<NetworkLink> links = ThreeLinks();
    links[1].seDefined = false;
    EXPECT_FALSE(ComposePath(links, {0, 1}).seDefined);
    EXPECT_TRUE(std::isnan(ComposePath(links, {0, 1}).varA));
    EXPECT_TRUE(ComposePath(links, {0, 2}).seDefined);
}
