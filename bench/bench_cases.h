// The generated linking cases of the benchmarks: item files of the 3-parameter,
// graded and nominal models (100 items in each test) and the dialogue answers of
// one size (anchors on both sides, ability points).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench_stream.h"

namespace {

// The FROM anchors are the TO anchors carried back by this transformation, with noise.
constexpr float LINK_A = 1.15f;
constexpr float LINK_K = 0.35f;
constexpr std::int32_t ITEM_COUNT = 100;

constexpr std::uint32_t STREAM_SEED = 20240611u;

struct Model {
    const char* name;
    char responseModel;
    std::int32_t categories;
};

const Model MODELS[] = {
    {"3PL", 'D', 2},
    {"graded9", 'G', 9},
    {"nominal9", 'N', 9},
};

struct Size {
    std::int32_t anchors;
    std::int32_t points;
};

// The anchor counts at the largest grid, then the grids at the largest anchor count.
const Size SIZES[] = {{10, 99}, {25, 99}, {50, 99}, {100, 9}, {100, 25}, {100, 49}, {100, 99}};

std::string Fixed(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%10.4f", static_cast<double>(value));
    return text;
}

struct CaseFiles {
    std::string fromItems;
    std::string toItems;
    std::string answers;
};

// The item files of a model (the same items at every size) and the answers of one
// size: 100 items in each test, the first `anchors` of them anchors on both sides.
CaseFiles MakeCase(const Model& model, const Size& size) {
    CaseFiles files;
    Stream stream{STREAM_SEED};
    for (std::int32_t j = 0; j < ITEM_COUNT; ++j) {
        if (model.responseModel == 'N') {
            // a*_h = a_h/A and c*_h = c_h - a_h*K/A carry the FROM category back onto the TO one.
            for (std::int32_t h = 0; h < model.categories; ++h) {
                const float slope = stream.Next(-1.5f, 1.5f);
                const float intercept = stream.Next(-1.0f, 1.0f);
                const float fromSlope = LINK_A * slope + stream.Next(-0.05f, 0.05f);
                const float fromIntercept = intercept + slope * LINK_K + stream.Next(-0.05f, 0.05f);
                files.toItems += Fixed(slope) + Fixed(intercept) + "\n";
                files.fromItems += Fixed(fromSlope) + Fixed(fromIntercept) + "\n";
            }
            continue;
        }
        const float slope = stream.Next(0.6f, 1.6f);
        const float fromSlope = slope * LINK_A * (1.0f + stream.Next(-0.08f, 0.08f));
        files.toItems += Fixed(slope);
        files.fromItems += Fixed(fromSlope);
        if (model.responseModel == 'G') {
            const float first = stream.Next(-2.6f, -2.2f);
            const float shift = stream.Next(-0.1f, 0.1f);
            for (std::int32_t k = 0; k < model.categories - 1; ++k) {
                const float location = first + 0.6f * static_cast<float>(k) + stream.Next(-0.05f, 0.05f);
                const float fromLocation = (location - LINK_K) / LINK_A + shift + stream.Next(-0.03f, 0.03f);
                files.toItems += Fixed(location);
                files.fromItems += Fixed(fromLocation);
            }
        } else {
            const float location = stream.Next(-2.0f, 2.0f);
            const float asymptote = stream.Next(0.1f, 0.25f);
            const float fromLocation = (location - LINK_K) / LINK_A + stream.Next(-0.1f, 0.1f);
            files.toItems += Fixed(location) + Fixed(asymptote);
            files.fromItems += Fixed(fromLocation) + Fixed(asymptote);
        }
        files.toItems += "\n";
        files.fromItems += "\n";
    }

    const std::string anchors = "1-" + std::to_string(size.anchors) + ":\n";
    std::string categories;
    for (std::int32_t j = 0; j < ITEM_COUNT; ++j) {
        categories += model.responseModel == 'G' ? "9 9\n" : "9\n";
    }
    const std::string count = std::to_string(ITEM_COUNT) + "\n";
    std::string& a = files.answers;
    a = std::string(model.name) + " RUN, " + std::to_string(size.anchors) + " ANCHORS\n";
    a += std::to_string(size.points) + "\n";
    if (model.responseModel == 'D') {
        a += "D\n3\nfrom_items.dat\n(3F10.4)\n" + count + "L\nto_items.dat\n(3F10.4)\n" + count + "L\n";
    } else if (model.responseModel == 'G') {
        a += "G\nfrom_items.dat\n(9F10.4)\n" + count + "L\nto_items.dat\n(9F10.4)\n" + count + "L\n";
    } else {
        a += "N\nfrom_items.dat\nG\n(2F10.4)\n" + count + "to_items.dat\nG\n(2F10.4)\n" + count;
    }
    a += "from_items_on_to.dat\nN\nY\n";
    if (model.responseModel == 'D') {
        a += anchors + anchors;
    } else {
        a += anchors + categories + anchors + categories;
    }
    if (model.responseModel == 'N') a += "N\n";
    // Should the minimiser reach one of its limits, its pause takes an empty line.
    a += "\n\n\n\n";
    return files;
}

}  // namespace
