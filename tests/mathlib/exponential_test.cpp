// The program's own exponentials against the platform's: every float the run
// can pass (|x| <= 30) exactly, random doubles to the last bit or within one
// unit in the last place where the platform fuses operations, and the edges
// (overflow, underflow into the subnormals and to zero, infinities, NaN).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mathlib/exponential.h"

namespace {

// Under the sanitizers every call is many times slower: the exhaustive and
// random sweeps take a strided subset and fewer samples there.
constexpr bool SANITIZED = CCLINK_SANITIZED;
constexpr std::uint32_t FLOAT_STRIDE = SANITIZED ? 4099 : 1;
constexpr std::int64_t DOUBLE_SAMPLES = SANITIZED ? 1'000'000 : 100'000'000;
constexpr std::int32_t MAX_THREADS = 8;

// Runs body(worker, workerCount) on a few threads and waits for all of them.
template <typename Body>
void OnThreads(const Body& body) {
    const std::int32_t count =
        std::clamp(static_cast<std::int32_t>(std::thread::hardware_concurrency()), 1, MAX_THREADS);
    std::vector<std::thread> threads;
    for (std::int32_t worker = 0; worker < count; ++worker) threads.emplace_back(body, worker, count);
    for (std::thread& thread : threads) thread.join();
}

// Distance in units in the last place between two results of one sign (the
// bit patterns of nonnegative floating-point numbers are ordered like them).
std::int64_t UlpDistance(double a, double b) {
    return std::abs(std::bit_cast<std::int64_t>(a) - std::bit_cast<std::int64_t>(b));
}
std::int64_t UlpDistance(float a, float b) {
    return std::abs(std::int64_t{std::bit_cast<std::int32_t>(a)} - std::bit_cast<std::int32_t>(b));
}

// Every float of magnitude up to 30 (both signs, zeros and subnormals
// included) gives the platform's expf to the bit: the run's exponents are
// clamped to 15 (logistic) and 30 (nominal).
TEST(Exponential, SingleEqualsPlatformOnEveryFloatTheRunUses) {
    const std::uint32_t top = std::bit_cast<std::uint32_t>(30.0f);
    std::atomic<std::uint64_t> differing{0};
    std::atomic<std::uint32_t> firstDiffering{0};
    OnThreads([&](std::int32_t worker, std::int32_t workerCount) {
        std::uint64_t local = 0;
        const std::uint32_t step = FLOAT_STRIDE * static_cast<std::uint32_t>(workerCount);
        for (std::uint64_t bits = static_cast<std::uint64_t>(worker) * FLOAT_STRIDE; bits <= top; bits += step) {
            for (const std::uint32_t sign : {0u, 0x80000000u}) {
                const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits) | sign);
                if (std::bit_cast<std::uint32_t>(Exponential(x)) != std::bit_cast<std::uint32_t>(std::exp(x))) {
                    if (local == 0) firstDiffering = std::bit_cast<std::uint32_t>(x);
                    ++local;
                }
            }
        }
        differing += local;
    });
    EXPECT_EQ(differing.load(), 0u) << "for instance at x = " << std::bit_cast<float>(firstDiffering.load());
}

// Random doubles over the whole range of finite, nonzero results and a little
// beyond: the platform's exp to the bit where it evaluates each step on its
// own, and within one unit in the last place where it fuses multiplications
// and additions, which moves the rounding of a few results in ten thousand.
TEST(Exponential, DoubleWithinOneUlpOfPlatformAndRarelyApart) {
    constexpr std::int64_t MAX_DIFFERING_PER_MILLION = 1000;
    std::atomic<std::int64_t> differing{0};
    std::atomic<std::int64_t> beyondOneUlp{0};
    std::atomic<std::uint64_t> firstBeyond{0};
    OnThreads([&](std::int32_t worker, std::int32_t workerCount) {
        std::mt19937_64 generator(20'261'224 + static_cast<std::uint64_t>(worker));
        std::uniform_real_distribution<double> argument(-746.0, 711.0);
        std::int64_t localDiffering = 0;
        std::int64_t localBeyond = 0;
        for (std::int64_t i = worker; i < DOUBLE_SAMPLES; i += workerCount) {
            const double x = argument(generator);
            const double ours = Exponential(x);
            const double platform = std::exp(x);
            if (std::bit_cast<std::uint64_t>(ours) == std::bit_cast<std::uint64_t>(platform)) continue;
            ++localDiffering;
            if (UlpDistance(ours, platform) > 1) {
                if (localBeyond == 0) firstBeyond = std::bit_cast<std::uint64_t>(x);
                ++localBeyond;
            }
        }
        differing += localDiffering;
        beyondOneUlp += localBeyond;
    });
    RecordProperty("samples", std::to_string(DOUBLE_SAMPLES));
    RecordProperty("differing", std::to_string(differing.load()));
    EXPECT_EQ(beyondOneUlp.load(), 0) << "for instance at x = " << std::bit_cast<double>(firstBeyond.load());
    EXPECT_LE(differing.load(), DOUBLE_SAMPLES / 1'000'000 * MAX_DIFFERING_PER_MILLION);
}

// The kind of result an edge case must give, beside its agreement with the
// platform.
enum class Expected { Value, Infinity, Zero, Subnormal, SmallestSubnormal, One, NotANumber };

template <typename Real>
struct EdgeCase {
    const char* name;
    Real x;
    Expected expected;
};

// Each case gives its kind of result, and (NaN aside) agrees with the
// platform's exponential: to the bit in single precision, within one unit in
// the last place in double precision (see above).
template <typename Real>
void CheckEdges(const std::vector<EdgeCase<Real>>& cases, std::int64_t allowedUlps) {
    for (const EdgeCase<Real>& test : cases) {
        SCOPED_TRACE(test.name);
        const Real ours = Exponential(test.x);
        switch (test.expected) {
            case Expected::Value: EXPECT_EQ(std::fpclassify(ours), FP_NORMAL) << ours; break;
            case Expected::Infinity: EXPECT_EQ(ours, std::numeric_limits<Real>::infinity()); break;
            case Expected::Zero: EXPECT_TRUE(ours == Real(0) && !std::signbit(ours)) << ours; break;
            case Expected::Subnormal: EXPECT_EQ(std::fpclassify(ours), FP_SUBNORMAL) << ours; break;
            case Expected::SmallestSubnormal: EXPECT_EQ(ours, std::numeric_limits<Real>::denorm_min()); break;
            case Expected::One: EXPECT_EQ(ours, Real(1)); break;
            case Expected::NotANumber: EXPECT_TRUE(std::isnan(ours)); break;
        }
        if (test.expected != Expected::NotANumber) {
            const Real platform = std::exp(test.x);
            EXPECT_LE(UlpDistance(ours, platform), allowedUlps) << ours << " against " << platform;
        }
    }
}

TEST(Exponential, SingleEdges) {
    const float largestFinite = 0x1.62e42ep6f;
    CheckEdges<float>(
        {
            {"zero", 0.0f, Expected::One},
            {"negative zero", -0.0f, Expected::One},
            {"smallest subnormal argument", std::numeric_limits<float>::denorm_min(), Expected::One},
            {"at the beyond-range test", 88.0f, Expected::Value},
            {"largest finite result", largestFinite, Expected::Value},
            {"first overflow", std::nextafter(largestFinite, 100.0f), Expected::Infinity},
            {"overflow far", 1e30f, Expected::Infinity},
            {"largest float", std::numeric_limits<float>::max(), Expected::Infinity},
            {"plus infinity", std::numeric_limits<float>::infinity(), Expected::Infinity},
            {"last normal result", -87.33654f, Expected::Value},
            {"first subnormal result", -87.33655f, Expected::Subnormal},
            {"deep subnormal", -100.0f, Expected::Subnormal},
            {"rounds to the smallest subnormal", -103.5f, Expected::SmallestSubnormal},
            {"just below log 2^-149", std::nextafter(-0x1.9d1d9ep6f, 0.0f), Expected::SmallestSubnormal},
            {"at log 2^-150", -0x1.9fe368p6f, Expected::SmallestSubnormal},
            {"below log 2^-150", std::nextafter(-0x1.9fe368p6f, -200.0f), Expected::Zero},
            {"underflow far", -1e30f, Expected::Zero},
            {"lowest float", std::numeric_limits<float>::lowest(), Expected::Zero},
            {"minus infinity", -std::numeric_limits<float>::infinity(), Expected::Zero},
            {"quiet NaN", std::numeric_limits<float>::quiet_NaN(), Expected::NotANumber},
            {"negative NaN", -std::numeric_limits<float>::quiet_NaN(), Expected::NotANumber},
        },
        0);
}

TEST(Exponential, DoubleEdges) {
    const double largestFinite = 0x1.62e42fefa39efp9;
    const double smallestNonzero = -0x1.74910d52d3051p9;
    CheckEdges<double>(
        {
            {"zero", 0.0, Expected::One},
            {"negative zero", -0.0, Expected::One},
            {"tiny", 0x1p-60, Expected::One},
            {"tiny negative", -0x1p-60, Expected::One},
            {"just below the tiny bound", std::nextafter(0x1p-54, 0.0), Expected::One},
            {"at the tiny bound", 0x1p-54, Expected::Value},
            {"ordinary", 1.0, Expected::Value},
            {"below the large bound", std::nextafter(512.0, 0.0), Expected::Value},
            {"large, scale lowered first", 600.0, Expected::Value},
            {"largest finite result", largestFinite, Expected::Value},
            {"first overflow", std::nextafter(largestFinite, 1000.0), Expected::Infinity},
            {"overflow at 1024", 1024.0, Expected::Infinity},
            {"largest double", std::numeric_limits<double>::max(), Expected::Infinity},
            {"plus infinity", std::numeric_limits<double>::infinity(), Expected::Infinity},
            {"large negative, scale raised first", -600.0, Expected::Value},
            {"last normal result", -708.39, Expected::Value},
            {"first subnormal result", -708.4, Expected::Subnormal},
            {"deep subnormal", -740.0, Expected::Subnormal},
            {"smallest subnormal", smallestNonzero, Expected::SmallestSubnormal},
            {"below the smallest subnormal", std::nextafter(smallestNonzero, -1000.0), Expected::Zero},
            {"underflow at -1024", -1024.0, Expected::Zero},
            {"lowest double", std::numeric_limits<double>::lowest(), Expected::Zero},
            {"minus infinity", -std::numeric_limits<double>::infinity(), Expected::Zero},
            {"quiet NaN", std::numeric_limits<double>::quiet_NaN(), Expected::NotANumber},
            {"negative NaN", -std::numeric_limits<double>::quiet_NaN(), Expected::NotANumber},
        },
        1);
}

}  // namespace
