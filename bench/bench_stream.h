// A fixed pseudo-random stream for the benchmarks' generated item parameters:
// the same numbers in every run from the same seed.
#pragma once

#include <cstdint>

struct Stream {
    std::uint32_t seed;
    // A number in [low, high).
    float Next(float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        const float unit = static_cast<float>(seed >> 8) / 16777216.0f;
        return low + (high - low) * unit;
    }
};
