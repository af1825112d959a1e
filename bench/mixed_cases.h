// The generated mixed-format linking cases of the benchmarks: TO anchors of
// each model, FROM anchors carried back by (AT_A, AT_K) with a little noise in
// their locations, uniform points over [-4, 4] on both scales; and the case as
// a link file with its two tables.
#pragma once

#include "bench_stream.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linkfile/link_file.h"
#include "linking/mixed_link.h"

constexpr double AT_A = 1.1;
constexpr double AT_K = 0.2;
constexpr std::uint32_t MIXED_STREAM_SEED = 24681u;

struct Case {
    const char* name;
    std::int32_t threePL, grm5, gpcm4, nrm4;
    std::int32_t points;
};

inline const std::vector<Case> MODEL_CASES = {
    {"3PL", 60, 0, 0, 0, 41},
    {"GRM5", 0, 60, 0, 0, 41},
    {"GPCM4", 0, 0, 60, 0, 41},
    {"NRM4", 0, 0, 0, 60, 41},
    {"mix", 40, 10, 10, 0, 41},
};

// The mix at other sizes: points x anchor categories from 1/4 to 4 times the case's.
inline const std::vector<Case> GROWTH_CASES = {
    {"mix-20x21", 20, 5, 5, 0, 21},  {"mix-60x21", 40, 10, 10, 0, 21}, {"mix-60x81", 40, 10, 10, 0, 81},
    {"mix-120x41", 80, 20, 20, 0, 41}, {"mix-120x81", 80, 20, 20, 0, 81},
};

inline MixedItem Dichotomous(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::ThreePL;
    item.D = 1.7;
    item.a = stream.Next(0.6f, 1.6f);
    item.b = {stream.Next(-2.0f, 2.0f)};
    item.c = stream.Next(0.1f, 0.25f);
    return item;
}

inline MixedItem Graded(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::GRM;
    item.D = 1.7;
    item.a = stream.Next(0.6f, 1.6f);
    const double first = stream.Next(-2.2f, -1.8f);
    for (std::int32_t k = 0; k < 4; ++k) item.b.push_back(first + 0.9 * k);
    return item;
}

inline MixedItem PartialCredit(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::GPCM;
    item.D = 1.7;
    item.a = stream.Next(0.6f, 1.6f);
    for (std::int32_t k = 0; k < 3; ++k) item.b.push_back(stream.Next(-1.5f, 1.5f));
    return item;
}

inline MixedItem Nominal(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::NRM;
    for (std::int32_t h = 0; h < 4; ++h) {
        item.slopes.push_back(-1.5 + h + stream.Next(-0.2f, 0.2f));
        item.intercepts.push_back(stream.Next(-1.0f, 1.0f));
    }
    return item;
}

// TO anchors of the case and FROM anchors carried back by (AT_A, AT_K) with a
// little noise in their locations, on uniform points over [-4, 4] and the same
// on the FROM scale.
inline MixedLinkProblem MakeProblem(const Case& c, bool symmetric) {
    Stream stream{MIXED_STREAM_SEED};
    MixedLinkProblem problem;
    for (std::int32_t j = 0; j < c.threePL; ++j) problem.toAnchors.push_back(Dichotomous(stream));
    for (std::int32_t j = 0; j < c.grm5; ++j) problem.toAnchors.push_back(Graded(stream));
    for (std::int32_t j = 0; j < c.gpcm4; ++j) problem.toAnchors.push_back(PartialCredit(stream));
    for (std::int32_t j = 0; j < c.nrm4; ++j) problem.toAnchors.push_back(Nominal(stream));
    for (std::size_t j = 0; j < problem.toAnchors.size(); ++j) {
        MixedItem from = CarriedOnto(problem.toAnchors[j], 1.0 / AT_A, -AT_K / AT_A);
        for (double& b : from.b) b += stream.Next(-0.05f, 0.05f);
        from.id = problem.toAnchors[j].id = "I" + std::to_string(j + 1);
        problem.fromAnchors.push_back(from);
    }
    GridSection grid;
    grid.points = c.points;
    MakeLinkGrid(grid, "bench.toml", problem.toGrid);
    problem.fromGrid = problem.toGrid;
    problem.symmetric = symmetric;
    return problem;
}

// The exponentials one evaluation makes: a dichotomous item one, a GRM item
// one a boundary, a divide-by-total item one a category; at every point of
// every direction.
inline std::int64_t ExponentialCount(const MixedLinkProblem& problem) {
    std::int64_t perPoint = 0;
    for (const MixedItem& item : problem.fromAnchors) {
        perPoint += IsDichotomous(item.model) ? 1 : item.model == ItemModel::GRM ? CategoryCount(item) - 1
                                                                                  : CategoryCount(item);
    }
    return perPoint * static_cast<std::int64_t>(problem.toGrid.theta.size()) * (problem.symmetric ? 2 : 1);
}

inline std::int64_t PointCategories(const MixedLinkProblem& problem) {
    std::int64_t categories = 0;
    for (const MixedItem& item : problem.fromAnchors) categories += CategoryCount(item);
    return categories * static_cast<std::int64_t>(problem.toGrid.theta.size()) * (problem.symmetric ? 2 : 1);
}

// The case written as a link file (symmetric SL, uniform points) with its two
// tables in directory.
inline void WriteLinkCase(const MixedLinkProblem& problem, const std::filesystem::path& directory) {
    const auto table = [](const std::vector<MixedItem>& items) {
        std::string text = "item,model,D,a,b,c,b1,b2,b3,b4\n";
        for (const MixedItem& item : items) {
            text += item.id + "," + ItemModelKey(item.model) + "," + RoundTripDecimal(item.D) + "," +
                    RoundTripDecimal(item.a) + ",";
            if (IsDichotomous(item.model)) {
                text += RoundTripDecimal(item.b[0]) + "," + RoundTripDecimal(item.c) + ",,,,\n";
                continue;
            }
            text += ",";
            for (std::size_t k = 0; k < 4; ++k) text += "," + (k < item.b.size() ? RoundTripDecimal(item.b[k]) : "");
            text += "\n";
        }
        return text;
    };
    std::ofstream(directory / "from.csv") << table(problem.fromAnchors);
    std::ofstream(directory / "to.csv") << table(problem.toAnchors);
    std::ofstream(directory / "link.toml") << "[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n[link]\n"
                                              "symmetric = true\npoints = "
                                           << problem.toGrid.theta.size() << "\n";
}

