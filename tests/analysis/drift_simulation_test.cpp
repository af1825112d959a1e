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

#include "mixed/mixed_link.h"

namespace {

constexpr double TRUE_A = 1.1;
constexpr double TRUE_K = 0.3;
constexpr double SD_LOCATION = 0.1;   // the spread of each anchor's d of its location
constexpr double SD_LOG_A = 0.05;     // and of log a
constexpr double MOVE = 5.0;          // the moved anchor's shift, in SD_LOCATION

// Normal deviates by Box-Muller from a fixed generator, so that the links are
// the same on every platform.
struct Normal {
    std::mt19937_64 engine;
    explicit Normal(std::uint64_t seed) : engine(seed) {}
    double operator()() {
        const double scale = 1.0 / 18446744073709551616.0;
        const double u1 = (static_cast<double>(engine()) + 0.5) * scale;
        const double u2 = (static_cast<double>(engine()) + 0.5) * scale;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
};

MixedItem Dichotomous(const std::string& id, double a, double b, double c) {
    MixedItem item;
    item.id = id;
    item.model = ItemModel::ThreePL;
    item.a = a;
    item.b = {b};
    item.c = c;
    return item;
}

MixedItem Polytomous(const std::string& id, ItemModel model, double a, std::vector<double> b) {
    MixedItem item;
    item.id = id;
    item.model = model;
    item.a = a;
    item.b = std::move(b);
    return item;
}

// The TO anchors: 3PL items with locations evenly over [-1.9, 1.9] and, when
// mixed, four GRM and four GPCM items besides.
std::vector<MixedItem> TrueAnchors(std::int32_t dichotomous, bool mixed) {
    std::vector<MixedItem> items;
    for (std::int32_t j = 0; j < dichotomous; ++j) {
        const double b = -1.9 + 3.8 * j / (dichotomous - 1);
        items.push_back(Dichotomous("D" + std::to_string(j + 1), 0.9 + 0.1 * (j % 7), b, 0.2));
    }
    if (mixed) {
        for (std::int32_t j = 0; j < 4; ++j) {
            const double centre = -1.2 + 0.8 * j;
            items.push_back(Polytomous("G" + std::to_string(j + 1), ItemModel::GRM, 1.0 + 0.15 * j,
                                       {centre - 0.8, centre, centre + 0.9}));
            items.push_back(Polytomous("P" + std::to_string(j + 1), ItemModel::GPCM, 0.8 + 0.1 * j,
                                       {centre - 0.5, centre + 0.4}));
        }
    }
    return items;
}

// The index of the 3PL anchor whose b is nearest 0.
std::size_t NearestZero(const std::vector<MixedItem>& items) {
    std::size_t best = 0;
    for (std::size_t j = 0; j < items.size(); ++j) {
        if (items[j].model == ItemModel::ThreePL && std::fabs(items[j].b[0]) < std::fabs(items[best].b[0])) best = j;
    }
    return best;
}

struct Rates {
    std::int32_t links = 0;
    std::int32_t anyFlagged = 0;      // some anchor flagged
    std::int32_t movedFlagged = 0;    // the moved anchor flagged
    std::int32_t otherFlagged = 0;    // some other anchor flagged
};

// links simulated links; moved (when >= 0) is the anchor shifted by MOVE SDs.
Rates Simulate(const std::vector<MixedItem>& truth, std::int32_t links, std::int64_t moved, std::uint64_t seed) {
    Normal normal(seed);
    MixedLinkProblem problem;
    for (std::int32_t i = 0; i < 41; ++i) {
        problem.toGrid.theta.push_back(-4.0 + 0.2 * i);
        problem.toGrid.weight.push_back(1.0);
    }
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
        const DriftRound& round = record.drift.rounds.back();
        ++rates.links;
        bool movedHit = false, otherHit = false;
        for (std::size_t j = 0; j < round.anchors.size(); ++j) {
            if (!round.anchors[j].flagged) continue;
            (static_cast<std::int64_t>(j) == moved ? movedHit : otherHit) = true;
        }
        rates.anyFlagged += movedHit || otherHit ? 1 : 0;
        rates.movedFlagged += movedHit ? 1 : 0;
        rates.otherFlagged += otherHit ? 1 : 0;
    }
    return rates;
}

double Share(std::int32_t count, std::int32_t links) { return static_cast<double>(count) / links; }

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
