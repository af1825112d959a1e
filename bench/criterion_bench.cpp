// The cost of one criterion evaluation and one value-and-gradient evaluation at
// the largest run sizes, against a floor loop making the same number of
// exponentials, with the ratio criterion/floor per model printed at the end.
#include "bench_stream.h"
#include "bench_summary.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "criterion/criterion.h"

namespace {

constexpr TransformCoefficients AT{1.1f, 0.2f};

constexpr std::uint32_t STREAM_SEED = 12345u;

struct Model {
    const char* name;
    char responseModel;
    std::int32_t iccParameterCount;
    std::int32_t categories;
};

const std::vector<Model> MODELS = {
    {"3PL", 'D', 3, 2},
    {"graded9", 'G', 0, 9},
    {"nominal9", 'N', 0, 9},
};

void FillItems(ItemParameterTable& table, const Model& model, Stream& stream) {
    for (std::int32_t j = 0; j < MAX_ITEMS; ++j) {
        table.categoryCount[j] = model.categories;
        table.slope[j] = stream.Next(0.6f, 1.6f);
        if (model.responseModel == 'N') {
            for (std::int32_t h = 0; h < model.categories; ++h) {
                table.nominalSlope[j][h] = stream.Next(-1.5f, 1.5f);
                table.location[j][h] = stream.Next(-1.0f, 1.0f);
            }
        } else if (model.responseModel == 'G') {
            const float first = stream.Next(-2.6f, -2.2f);
            for (std::int32_t k = 0; k < model.categories - 1; ++k) {
                table.location[j][k] = first + 0.6f * static_cast<float>(k);
            }
        } else {
            table.location[j][0] = stream.Next(-2.0f, 2.0f);
            table.asymptote[j] = stream.Next(0.1f, 0.25f);
        }
    }
}

// 100 TO and 100 FROM anchors on 99 points, with the reference curve built.
std::unique_ptr<RunState> MakeRun(const Model& model) {
    auto state = std::make_unique<RunState>();
    state->spec.responseModel = model.responseModel;
    state->spec.iccParameterCount = model.iccParameterCount;
    state->spec.pointCount = MAX_POINTS;
    state->spec.pointDivisor = static_cast<float>(MAX_POINTS);
    state->spec.toItemCount = MAX_ITEMS;
    state->spec.fromItemCount = MAX_ITEMS;
    state->grid.point[0] = -4.0f;
    for (std::int32_t i = 1; i < MAX_POINTS; ++i) {
        state->grid.point[i] = state->grid.point[i - 1] + 8.0f / static_cast<float>(MAX_POINTS - 1);
    }
    Stream stream{STREAM_SEED};
    FillItems(state->toItems, model, stream);
    FillItems(state->fromItems, model, stream);
    for (std::int32_t j = 0; j < MAX_ITEMS; ++j) {
        state->toAnchors.isAnchor[j] = 1;
        state->fromAnchors.isAnchor[j] = 1;
        state->fromAnchors.pairedToItem[j] = j + 1;
    }
    float value = 0.0f;
    float gradient[2] = {};
    CriterionGradient(*state, value, AT, gradient, 1);
    if (value != CriterionValue(*state, AT) || !(value > 0.0f)) {
        std::fprintf(stderr, "%s: gradient value %g differs from the criterion\n", model.name, value);
        std::exit(1);
    }
    return state;
}

// The exponentials one FROM evaluation makes: every nominal category, and every
// logistic call, since the parameters keep |z| within the guard (checked here).
std::int64_t ExponentialCount(const RunState& state, const Model& model) {
    if (model.responseModel != 'N') {
        for (std::int32_t i = 0; i < MAX_POINTS; ++i) {
            for (std::int32_t j = 0; j < MAX_ITEMS; ++j) {
                for (std::int32_t k = 0; k < model.categories - 1; ++k) {
                    const float aStar = state.fromItems.slope[j] / AT.A;
                    const float bStar = AT.A * state.fromItems.location[j][k] + AT.K;
                    if (std::fabs(-(state.grid.point[i] - bStar) * aStar) > 15.0f) {
                        std::fprintf(stderr, "bench parameters leave the exponent guard\n");
                        std::exit(1);
                    }
                }
            }
        }
    }
    const std::int64_t perItem = model.responseModel == 'N' ? model.categories
                                 : model.responseModel == 'G' ? 2 * (model.categories - 1)
                                                              : 1;
    return std::int64_t{MAX_POINTS} * MAX_ITEMS * perItem;
}

void CriterionValueBench(benchmark::State& run, const Model& model) {
    auto state = MakeRun(model);
    for (auto _ : run) {
        float f = CriterionValue(*state, AT);
        benchmark::DoNotOptimize(f);
    }
}

void CriterionGradientBench(benchmark::State& run, const Model& model) {
    auto state = MakeRun(model);
    for (auto _ : run) {
        float value = 0.0f;
        float gradient[2] = {};
        CriterionGradient(*state, value, AT, gradient, 2);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(gradient);
    }
}

// The same number of std::exp(float) calls on arguments sweeping -8 to 8.
void ExponentialFloorBench(benchmark::State& run, const Model& model) {
    auto state = MakeRun(model);
    const std::int64_t count = ExponentialCount(*state, model);
    run.counters["exp_calls"] = static_cast<double>(count);
    for (auto _ : run) {
        float x = -8.0f;
        for (std::int64_t n = 0; n < count; ++n) {
            float e = std::exp(x);
            benchmark::DoNotOptimize(e);
            x = x + 0.0007f;
            if (x > 8.0f) {
                x = -8.0f;
            }
        }
    }
}

// Prints each run as the console reporter does, then the ratios criterion/floor.
class SummaryReporter : public MedianReporter {
public:
    void PrintSummary() const {
        std::printf("\n%-10s %12s %12s %12s %8s %12s %8s\n", "model", "exp calls", "floor us", "value us",
                    "ratio", "gradient us", "ratio");
        for (const Model& model : MODELS) {
            const std::string m = model.name;
            const double floor = Microseconds("floor/" + m);
            const double value = Microseconds("value/" + m);
            const double gradient = Microseconds("gradient/" + m);
            if (floor <= 0.0 || value <= 0.0 || gradient <= 0.0) continue;
            const auto state = MakeRun(model);
            std::printf("%-10s %12lld %12.1f %12.1f %8.2f %12.1f %8.2f\n", model.name,
                        static_cast<long long>(ExponentialCount(*state, model)), floor, value,
                        value / floor, gradient, gradient / floor);
        }
    }

};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Model& model : MODELS) {
        const std::string m = model.name;
        benchmark::RegisterBenchmark(("floor/" + m).c_str(), ExponentialFloorBench, model)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("value/" + m).c_str(), CriterionValueBench, model)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("gradient/" + m).c_str(), CriterionGradientBench, model)
            ->Unit(benchmark::kMicrosecond);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
