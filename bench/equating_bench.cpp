// The cost of both equatings for two mixed-format tests (per 60 items: 40
// three-parameter, 10 graded with 5 categories, 10 partial-credit with 4; the
// maximum score 110) on populations of 41 points, and how it grows with points
// and items. Beside them a floor: one sweep of both tests' characteristic curves
// with their derivatives over the 41 points, the response work that one
// evaluation of the link's criterion with its gradient makes for 60 anchor pairs.
#include "bench_stream.h"

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "equating/equating.h"
#include "mixed/mixed_link.h"

namespace {

constexpr std::uint32_t STREAM_SEED = 4242u;
constexpr double LINK_A = 1.1;
constexpr double LINK_K = 0.2;

// A test of blocks of 60 items in the mix above, times blocks.
std::vector<MixedItem> MixedTest(std::int32_t blocks, Stream& stream) {
    std::vector<MixedItem> items;
    for (std::int32_t block = 0; block < blocks; ++block) {
        for (std::int32_t j = 0; j < 60; ++j) {
            MixedItem item;
            item.D = 1.7;
            item.a = stream.Next(0.6f, 1.6f);
            if (j < 40) {
                item.model = ItemModel::ThreePL;
                item.b = {stream.Next(-2.0f, 2.0f)};
                item.c = stream.Next(0.1f, 0.25f);
            } else {
                item.model = j < 50 ? ItemModel::GRM : ItemModel::GPCM;
                const std::int32_t steps = j < 50 ? 4 : 3;
                const double first = stream.Next(-2.0f, -1.0f);
                for (std::int32_t k = 0; k < steps; ++k) item.b.push_back(first + 0.8 * k);
            }
            items.push_back(item);
        }
    }
    return items;
}

struct Case {
    std::vector<MixedItem> from;
    std::vector<MixedItem> to;
    EquatingRequest request;
};

Case MakeCase(std::int32_t blocks, std::int32_t points, bool trueScore, bool observedScore) {
    Stream stream{STREAM_SEED};
    Case c;
    c.to = MixedTest(blocks, stream);
    c.from = MixedTest(blocks, stream);
    c.request.trueScore = trueScore;
    c.request.observedScore = observedScore;
    c.request.toPopulation.points = points;
    c.request.toPopulation.weights = NormalAbilityWeights(points, -4.0, 4.0, 0.0, 1.0);
    c.request.fromPopulation.points = points;
    c.request.fromPopulation.weights = NormalAbilityWeights(points, -4.0, 4.0, 0.0, 1.0);
    return c;
}

// Arguments: blocks of 60 items per test, population points.
void BM_TrueScore(benchmark::State& state) {
    const Case c = MakeCase(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                            true, false);
    for (auto _ : state) benchmark::DoNotOptimize(Equate(c.request, c.from, c.to, LINK_A, LINK_K));
}

void BM_ObservedScore(benchmark::State& state) {
    const Case c = MakeCase(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                            false, true);
    for (auto _ : state) benchmark::DoNotOptimize(Equate(c.request, c.from, c.to, LINK_A, LINK_K));
}

void BM_BothEquatings(benchmark::State& state) {
    const Case c = MakeCase(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                            true, true);
    for (auto _ : state) benchmark::DoNotOptimize(Equate(c.request, c.from, c.to, LINK_A, LINK_K));
}

void BM_CurveSweepFloor(benchmark::State& state) {
    const Case c = MakeCase(1, 41, true, true);
    std::vector<MixedItem> carried;
    for (const MixedItem& item : c.from) carried.push_back(CarriedOnto(item, LINK_A, LINK_K));
    for (auto _ : state) {
        double total = 0.0;
        for (double theta : c.request.toPopulation.weights.theta) {
            double score = 0.0, slope = 0.0;
            TestExpectedScore(carried, theta, score, slope);
            total += score + slope;
            TestExpectedScore(c.to, theta, score, slope);
            total += score + slope;
        }
        benchmark::DoNotOptimize(total);
    }
}

// The link itself for comparison: every one of the 60 items an anchor, the FROM
// items the TO items carried back by the inverse of (LINK_A, LINK_K) with a
// little noise, symmetric Stocking-Lord on 41 quadrature points a scale, with the
// methods beside it, the jackknife over the pairs and the check for other minima.
void BM_MixedLinkAnalysis(benchmark::State& state) {
    Stream stream{STREAM_SEED};
    MixedLinkProblem problem;
    problem.toAnchors = MixedTest(1, stream);
    for (const MixedItem& item : problem.toAnchors) {
        MixedItem from = CarriedOnto(item, 1.0 / LINK_A, -LINK_K / LINK_A);
        from.a *= stream.Next(0.97f, 1.03f);
        for (double& b : from.b) b += stream.Next(-0.03f, 0.03f);
        problem.fromAnchors.push_back(from);
    }
    const AbilityWeights quadrature = QuadratureAbilityWeights(41, 0.0, 1.0);
    problem.toGrid = {quadrature.theta, quadrature.weight};
    problem.fromGrid = problem.toGrid;
    problem.symmetric = true;
    for (auto _ : state) {
        MixedLinkResult result;
        std::string whyNot;
        benchmark::DoNotOptimize(AnalyseMixedLink(problem, LinkMethod::StockingLord, false, 1.0, 0.0, result, whyNot));
    }
}

}  // namespace

BENCHMARK(BM_MixedLinkAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BothEquatings)->Args({1, 41})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueScore)->Args({1, 41})->Args({2, 41})->Args({4, 41})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObservedScore)
    ->Args({1, 21})
    ->Args({1, 41})
    ->Args({1, 81})
    ->Args({2, 41})
    ->Args({4, 41})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveSweepFloor)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
