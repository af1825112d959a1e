// The drift test's error rates by simulation with a fixed seed: links of
// anchors that did not drift (the FROM parameters the TO ones carried back by
// the true A and K, plus normal differences of one spread in each anchor's
// location and log a), through the whole link engine, and the same links with
// the 3PL anchor nearest b = 0 moved. The family-wise false-alarm rate of the
// studentized test with Holm's rule at 0.05 lies within 0.05 +- 0.02 and an
// anchor moved by 5 standard deviations of its difference is flagged in at
// least 80 % of the links, some other anchor in at most 7 %.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linking/drift_simulation.h"
#include "linking/mixed_link.h"

using namespace driftsimulation;

namespace {

constexpr double SD_LOCATION = 0.1;   // the spread of each anchor's d of its location
constexpr double SD_LOG_A = 0.05;     // and of log a
constexpr double MOVE = 5.0;          // the moved anchor's shift, in SD_LOCATION

// links simulated links; moved (when >= 0) is the anchor shifted by MOVE SDs.
Rates Simulate(const std::vector<MixedItem>& truth, std::int32_t links, std::int64_t moved, std::uint64_t seed) {
    Normal normal(seed);
    MixedLinkProblem problem;
    problem.toGrid = SimulationGrid();
    problem.toAnchors = truth;
    Rates rates;
    for (std::int32_t l = 0; l < links; ++l) {
        problem.fromAnchors.clear();
        for (std::size_t j = 0; j < truth.size(); ++j) {
            // d of the location is -eb, of log a -ea: the FROM item carried by
            // the true A and K is the TO item with its location moved by eb and
            // its slope times exp(ea).
            const double eb = SD_LOCATION * normal() - (static_cast<std::int64_t>(j) == moved ? MOVE * SD_LOCATION : 0.0);
            const double ea = SD_LOG_A * normal();
            MixedItem from = truth[j];
            from.a = truth[j].a * TRUE_A * std::exp(ea);
            for (double& b : from.b) b = (b + eb - TRUE_K) / TRUE_A;
            problem.fromAnchors.push_back(from);
        }
        LinkAnalysis record;
        if (!AnalyseMixedLink(problem, record)) {
            ADD_FAILURE() << "link " << l << ": " << record.summary.whyNot;
            continue;
        }
        CountFlags(record.drift.rounds.back(), moved, rates);
    }
    return rates;
}


// 1,000 links a case, as the rates are stated for; their Monte-Carlo standard
// errors are about 0.007 for a false-alarm rate near 0.05 and 0.012 for a
// power near 0.85. Under the sanitizers a few links check the path alone.
#if CCLINK_SANITIZED
constexpr std::int32_t LINKS = 40;
constexpr bool RATES_CHECKED = false;
#else
constexpr std::int32_t LINKS = 1000;
constexpr bool RATES_CHECKED = true;
#endif

void ExpectNoDriftRate(bool mixed, std::uint64_t seed) {
    const Rates clean = Simulate(TrueAnchors(mixed ? 16 : 20, mixed), LINKS, -1, seed);
    ASSERT_EQ(clean.links, LINKS);
    const double rate = Share(clean.anyFlagged, clean.links);
    std::printf("%s, no drift: some anchor flagged in %.3f of %d links\n", mixed ? "16 3PL + 4 GRM + 4 GPCM" : "20 3PL",
                rate, LINKS);
    if (!RATES_CHECKED) return;
    EXPECT_GE(rate, 0.03);
    EXPECT_LE(rate, 0.07);
}

void ExpectMovedAnchorFound(bool mixed, std::uint64_t seed) {
    const std::vector<MixedItem> truth = TrueAnchors(mixed ? 16 : 20, mixed);
    const Rates drifted = Simulate(truth, LINKS, static_cast<std::int64_t>(NearestZero(truth)), seed);
    ASSERT_EQ(drifted.links, LINKS);
    const double found = Share(drifted.movedFlagged, drifted.links);
    const double other = Share(drifted.otherFlagged, drifted.links);
    std::printf("%s, one 3PL anchor moved by %.0f SD: it is flagged in %.3f, another anchor in %.3f of %d links\n",
                mixed ? "16 3PL + 4 GRM + 4 GPCM" : "20 3PL", MOVE, found, other, LINKS);
    if (!RATES_CHECKED) return;
    EXPECT_GE(found, 0.80);
    EXPECT_LE(other, 0.07);
}

}  // namespace

TEST(DriftSimulation, NoDriftAmongDichotomousAnchorsFlagsAtTheStatedRate) { ExpectNoDriftRate(false, 20270102); }
TEST(DriftSimulation, NoDriftAmongMixedAnchorsFlagsAtTheStatedRate) { ExpectNoDriftRate(true, 20270104); }
TEST(DriftSimulation, AMovedDichotomousAnchorIsFoundAmongDichotomousAnchors) { ExpectMovedAnchorFound(false, 20270103); }
TEST(DriftSimulation, AMovedDichotomousAnchorIsFoundAmongMixedAnchors) { ExpectMovedAnchorFound(true, 20270105); }
