// What the drift tests' simulations share: the true link, a fixed normal
// generator, the true anchors and the rates counted over links.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linking/mixed_link.h"

namespace driftsimulation {

constexpr double TRUE_A = 1.1;
constexpr double TRUE_K = 0.3;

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

inline MixedItem Dichotomous(const std::string& id, double a, double b, double c) {
    MixedItem item;
    item.id = id;
    item.model = ItemModel::ThreePL;
    item.a = a;
    item.b = {b};
    item.c = c;
    return item;
}

inline MixedItem Polytomous(const std::string& id, ItemModel model, double a, std::vector<double> b) {
    MixedItem item;
    item.id = id;
    item.model = model;
    item.a = a;
    item.b = std::move(b);
    return item;
}

// The TO anchors: 3PL items with locations evenly over [-1.9, 1.9] and, when
// mixed, four GRM and four GPCM items besides.
inline std::vector<MixedItem> TrueAnchors(std::int32_t dichotomous, bool mixed) {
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
inline std::size_t NearestZero(const std::vector<MixedItem>& items) {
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

inline double Share(std::int32_t count, std::int32_t links) { return static_cast<double>(count) / links; }

// The ability points of every simulated link: 41 over [-4, 4], weight 1.
inline LinkGrid SimulationGrid() {
    LinkGrid grid;
    for (std::int32_t i = 0; i < 41; ++i) {
        grid.theta.push_back(-4.0 + 0.2 * i);
        grid.weight.push_back(1.0);
    }
    return grid;
}

// Counts (In/Out: rates) one link's last round: the moved anchor's flag and
// any other's.
inline void CountFlags(const DriftRound& round, std::int64_t moved, Rates& rates) {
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

}  // namespace driftsimulation
