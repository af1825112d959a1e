// The Wald drift test's error rates by simulation with a fixed seed: links
// whose FROM and TO estimates are drawn from N(p, Sigma) about true parameters
// that did not drift (the FROM ones the TO ones carried back by the true A and
// K), Sigma the covariances the link is given, through the whole link engine;
// and the same links with the 3PL anchor nearest b = 0 moved in b by 5
// standard errors of its difference. The family-wise false-alarm rate of the
// Wald test with Holm's rule at 0.05 lies within 0.05 +- 0.02; the moved
// anchor is flagged in at least 80 % of the links and some other anchor in at
// most 7 %. (At 4 standard errors no test on the 3PL item's three degrees of
// freedom reaches 80 %: its noncentrality is 16, and the chi-square's power at
// Holm's first step, 0.05 / 20, is 0.68; the simulation finds about 0.6.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "linking/drift_simulation.h"
#include "linking/drift_test.h"
#include "linking/mixed_link.h"
#include "linking/wald_drift.h"

using namespace driftsimulation;

namespace {

// The standard errors of every estimate, on both tests: a, each b, c.
constexpr double SE_A = 0.08;
constexpr double SE_B = 0.1;
constexpr double SE_C = 0.03;
constexpr double MOVE = 5.0;   // in standard errors of the moved anchor's d_b

// The covariance (diagonal) of every estimated parameter of items.
AnchorCovariance Covariance(const std::vector<MixedItem>& items) {
    AnchorCovariance sigma;
    sigma.given = true;
    std::vector<double> variances;
    for (std::size_t j = 0; j < items.size(); ++j) {
        const std::int32_t pair = static_cast<std::int32_t>(j);
        sigma.parameters.push_back({pair, ItemParameter::Slope, 0});
        variances.push_back(SE_A * SE_A);
        for (std::size_t k = 0; k < items[j].b.size(); ++k) {
            sigma.parameters.push_back({pair, ItemParameter::Location, static_cast<std::int32_t>(k)});
            variances.push_back(SE_B * SE_B);
        }
        if (items[j].model == ItemModel::ThreePL) {
            sigma.parameters.push_back({pair, ItemParameter::Asymptote, 0});
            variances.push_back(SE_C * SE_C);
        }
    }
    const std::size_t n = variances.size();
    sigma.matrix.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) sigma.matrix[i * n + i] = variances[i];
    return sigma;
}

// An estimate of item: every parameter plus its normal error.
MixedItem Estimate(const MixedItem& item, Normal& normal) {
    MixedItem estimate = item;
    estimate.a += SE_A * normal();
    for (double& b : estimate.b) b += SE_B * normal();
    if (item.model == ItemModel::ThreePL) estimate.c += SE_C * normal();
    return estimate;
}

Rates SimulateWald(const std::vector<MixedItem>& truth, std::int32_t links, std::int64_t moved, std::uint64_t seed) {
    Normal normal(seed);
    std::vector<MixedItem> toTrue = truth, fromTrue = truth;
    // d_b's standard error: the TO b's and A times the FROM b's.
    const double seDifference = SE_B * std::sqrt(1.0 + TRUE_A * TRUE_A);
    for (std::size_t j = 0; j < truth.size(); ++j) {
        if (static_cast<std::int64_t>(j) == moved) toTrue[j].b[0] += MOVE * seDifference;
        fromTrue[j].a = truth[j].a * TRUE_A;
        for (double& b : fromTrue[j].b) b = (b - TRUE_K) / TRUE_A;
    }
    MixedLinkProblem problem;
    problem.toGrid = SimulationGrid();
    problem.fromCovariance = Covariance(fromTrue);
    problem.toCovariance = Covariance(toTrue);
    Rates rates;
    for (std::int32_t l = 0; l < links; ++l) {
        problem.fromAnchors.clear();
        problem.toAnchors.clear();
        for (std::size_t j = 0; j < truth.size(); ++j) {
            problem.fromAnchors.push_back(Estimate(fromTrue[j], normal));
            problem.toAnchors.push_back(Estimate(toTrue[j], normal));
        }
        // The link's minimum and the Wald test after it, as the engine makes
        // them (without the rest of its analysis).
        PreparedLink link;
        PrepareLink(problem, link);
        const MixedMinimum minimum = MinimiseMixed(link, CurveCriterion::StockingLord, -1, TRUE_A, TRUE_K);
        if (!minimum.converged) {
            ADD_FAILURE() << "link " << l << ": " << minimum.whyNot;
            continue;
        }
        DriftRound round;
        round.anchors.resize(truth.size());
        for (std::size_t j = 0; j < truth.size(); ++j) round.anchors[j].from = truth[j].id;
        WaldDriftStatistics(problem, CurveCriterion::StockingLord, minimum.A, minimum.K, round);
        FlagByHolm(round, DEFAULT_DRIFT_ALPHA);
        CountFlags(round, moved, rates);
    }
    return rates;
}

// 1,000 links a case, as the rates are stated for (Monte-Carlo standard errors
// about 0.007 near 0.05, 0.01 near 0.88); under the sanitizers a few links
// check the path alone.
#if CCLINK_SANITIZED
constexpr std::int32_t LINKS = 20;
constexpr bool RATES_CHECKED = false;
#else
constexpr std::int32_t LINKS = 1000;
constexpr bool RATES_CHECKED = true;
#endif

const char* Name(bool mixed) { return mixed ? "16 3PL + 4 GRM + 4 GPCM" : "20 3PL"; }

void ExpectNoDriftRate(bool mixed, std::uint64_t seed) {
    const Rates clean = SimulateWald(TrueAnchors(mixed ? 16 : 20, mixed), LINKS, -1, seed);
    ASSERT_EQ(clean.links, LINKS);
    const double rate = Share(clean.anyFlagged, clean.links);
    std::printf("Wald, %s, no drift: some anchor flagged in %.3f of %d links\n", Name(mixed), rate, LINKS);
    if (!RATES_CHECKED) return;
    EXPECT_GE(rate, 0.03);
    EXPECT_LE(rate, 0.07);
}

void ExpectMovedAnchorFound(bool mixed, std::uint64_t seed) {
    const std::vector<MixedItem> truth = TrueAnchors(mixed ? 16 : 20, mixed);
    const Rates drifted = SimulateWald(truth, LINKS, static_cast<std::int64_t>(NearestZero(truth)), seed);
    ASSERT_EQ(drifted.links, LINKS);
    const double found = Share(drifted.movedFlagged, drifted.links);
    const double other = Share(drifted.otherFlagged, drifted.links);
    std::printf("Wald, %s, one 3PL anchor moved in b by %.0f SE: it is flagged in %.3f, another in %.3f of %d links\n",
                Name(mixed), MOVE, found, other, LINKS);
    if (!RATES_CHECKED) return;
    EXPECT_GE(found, 0.80);
    EXPECT_LE(other, 0.07);
}

}  // namespace

TEST(WaldSimulation, NoDriftAmongDichotomousAnchorsFlagsAtTheStatedRate) { ExpectNoDriftRate(false, 20270106); }
TEST(WaldSimulation, NoDriftAmongMixedAnchorsFlagsAtTheStatedRate) { ExpectNoDriftRate(true, 20270107); }
TEST(WaldSimulation, AMovedDichotomousAnchorIsFoundAmongDichotomousAnchors) { ExpectMovedAnchorFound(false, 20270108); }
TEST(WaldSimulation, AMovedDichotomousAnchorIsFoundAmongMixedAnchors) { ExpectMovedAnchorFound(true, 20270109); }
