// The cost of both equatings for two mixed-format tests (per 60 items: 40
// three-parameter, 10 graded with 5 categories, 10 partial-credit with 4; the
// maximum score 110) on populations of 41 points, and how it grows with points
// and items. The tests are the benchmarks' mixed linking case (TO items, and
// FROM items carried back by (AT_A, AT_K) with a little noise), every item an
// anchor. Beside them a floor: one sweep of both tests' characteristic curves
// with their derivatives over the 41 points, the response work that one
// evaluation of the link's criterion with its gradient makes for 60 anchor
// pairs; and the link itself, the analysis of those tests as 60 anchor pairs.
// And the observed-score equating of 400-item tests on populations of 1001
// points: the mix, graded items of 5 categories, partial-credit items of 10.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "equating/equating.h"
#include "mixed_cases.h"

namespace {

struct EquatingCase {
    std::vector<MixedItem> from;
    std::vector<MixedItem> to;
    EquatingRequest request;
};

// blocks times the 60-item mix, both populations normal on points over [-4, 4].
EquatingCase MakeEquatingCase(std::int32_t blocks, std::int32_t points, bool trueScore, bool observedScore) {
    const MixedLinkProblem problem = MakeProblem({"mix", 40 * blocks, 10 * blocks, 10 * blocks, 0, 41}, false);
    EquatingCase c;
    c.from = problem.fromAnchors;
    c.to = problem.toAnchors;
    c.request.trueScore = trueScore;
    c.request.observedScore = observedScore;
    c.request.toPopulation.points = points;
    c.request.toPopulation.weights = NormalAbilityWeights(points, -4.0, 4.0, 0.0, 1.0);
    c.request.fromPopulation.points = points;
    c.request.fromPopulation.weights = NormalAbilityWeights(points, -4.0, 4.0, 0.0, 1.0);
    return c;
}

// The large tests: 400 items each, the FROM items the TO items carried back by
// (AT_A, AT_K) with a little noise in their locations.
enum class LargeTest : std::int32_t { Mix, Graded5, PartialCredit10 };

EquatingCase MakeLargeCase(LargeTest kind, std::int32_t points) {
    EquatingCase c;
    if (kind == LargeTest::Mix) {
        const MixedLinkProblem problem = MakeProblem({"mix", 268, 66, 66, 0, 41}, false);
        c.from = problem.fromAnchors;
        c.to = problem.toAnchors;
    } else {
        Stream stream{MIXED_STREAM_SEED};
        for (std::int32_t j = 0; j < 400; ++j) {
            MixedItem item = kind == LargeTest::Graded5 ? Graded(stream) : PartialCredit(stream);
            if (kind == LargeTest::PartialCredit10) {
                item.b.clear();
                for (std::int32_t k = 0; k < 9; ++k) item.b.push_back(stream.Next(-2.5f, 2.5f));
            }
            MixedItem from = CarriedOnto(item, 1.0 / AT_A, -AT_K / AT_A);
            for (double& b : from.b) b += stream.Next(-0.05f, 0.05f);
            c.to.push_back(item);
            c.from.push_back(from);
        }
    }
    c.request.trueScore = false;
    c.request.toPopulation.points = points;
    c.request.toPopulation.weights = NormalAbilityWeights(points, -4.0, 4.0, 0.0, 1.0);
    c.request.fromPopulation.points = points;
    c.request.fromPopulation.weights = NormalAbilityWeights(points, -4.0, 4.0, 0.0, 1.0);
    return c;
}

// Arguments: the large test, population points.
void BM_ObservedScoreLarge(benchmark::State& state) {
    const EquatingCase c =
        MakeLargeCase(static_cast<LargeTest>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(Equate(c.request, c.from, c.to, AT_A, AT_K));
}

// Arguments: blocks of 60 items per test, population points.
void RunEquate(benchmark::State& state, bool trueScore, bool observedScore) {
    const EquatingCase c = MakeEquatingCase(static_cast<std::int32_t>(state.range(0)),
                                            static_cast<std::int32_t>(state.range(1)), trueScore, observedScore);
    for (auto _ : state) benchmark::DoNotOptimize(Equate(c.request, c.from, c.to, AT_A, AT_K));
}

void BM_TrueScore(benchmark::State& state) { RunEquate(state, true, false); }
void BM_ObservedScore(benchmark::State& state) { RunEquate(state, false, true); }
void BM_BothEquatings(benchmark::State& state) { RunEquate(state, true, true); }

void BM_CurveSweepFloor(benchmark::State& state) {
    const EquatingCase c = MakeEquatingCase(1, 41, true, true);
    std::vector<MixedItem> carried;
    for (const MixedItem& item : c.from) carried.push_back(CarriedOnto(item, AT_A, AT_K));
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

// The link of the same two tests, every item an anchor: symmetric Stocking-Lord
// on 41 uniform points a scale with the methods beside it, the jackknife over the
// pairs and the check for other minima.
void BM_MixedLinkAnalysis(benchmark::State& state) {
    const MixedLinkProblem problem = MakeProblem({"mix", 40, 10, 10, 0, 41}, true);
    for (auto _ : state) {
        LinkAnalysis record;
        benchmark::DoNotOptimize(AnalyseMixedLink(problem, record));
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
BENCHMARK(BM_ObservedScoreLarge)->Args({0, 1001})->Args({1, 1001})->Args({2, 1001})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
