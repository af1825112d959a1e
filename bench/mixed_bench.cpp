// The mixed-format link's engine. One evaluation of the criterion with its
// gradient against a floor loop making the exponentials it needs, for each
// model and for a mix of 60 anchors (40 3PL, 10 GRM with 5 categories, 10 GPCM
// with 4) on 41 points; the growth of that cost with points x anchor
// categories; and a whole link (symmetric Stocking-Lord with the report, JSON
// and picture) against its evaluations times the cost of one.
#include "bench_stream.h"
#include "bench_summary.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "linkfile/link_file.h"
#include "mixed/mixed_link.h"

namespace {

constexpr double AT_A = 1.1;
constexpr double AT_K = 0.2;
constexpr std::uint32_t STREAM_SEED = 24681u;

struct Case {
    const char* name;
    std::int32_t threePL, grm5, gpcm4, nrm4;
    std::int32_t points;
};

const std::vector<Case> MODEL_CASES = {
    {"3PL", 60, 0, 0, 0, 41},
    {"GRM5", 0, 60, 0, 0, 41},
    {"GPCM4", 0, 0, 60, 0, 41},
    {"NRM4", 0, 0, 0, 60, 41},
    {"mix", 40, 10, 10, 0, 41},
};

// The mix at other sizes: points x anchor categories from 1/4 to 4 times the case's.
const std::vector<Case> GROWTH_CASES = {
    {"mix-20x21", 20, 5, 5, 0, 21},  {"mix-60x21", 40, 10, 10, 0, 21}, {"mix-60x81", 40, 10, 10, 0, 81},
    {"mix-120x41", 80, 20, 20, 0, 41}, {"mix-120x81", 80, 20, 20, 0, 81},
};

MixedItem Dichotomous(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::ThreePL;
    item.D = 1.7;
    item.a = stream.Next(0.6f, 1.6f);
    item.b = {stream.Next(-2.0f, 2.0f)};
    item.c = stream.Next(0.1f, 0.25f);
    return item;
}

MixedItem Graded(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::GRM;
    item.D = 1.7;
    item.a = stream.Next(0.6f, 1.6f);
    const double first = stream.Next(-2.2f, -1.8f);
    for (std::int32_t k = 0; k < 4; ++k) item.b.push_back(first + 0.9 * k);
    return item;
}

MixedItem PartialCredit(Stream& stream) {
    MixedItem item;
    item.model = ItemModel::GPCM;
    item.D = 1.7;
    item.a = stream.Next(0.6f, 1.6f);
    for (std::int32_t k = 0; k < 3; ++k) item.b.push_back(stream.Next(-1.5f, 1.5f));
    return item;
}

MixedItem Nominal(Stream& stream) {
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
MixedLinkProblem MakeProblem(const Case& c, bool symmetric) {
    Stream stream{STREAM_SEED};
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
std::int64_t ExponentialCount(const MixedLinkProblem& problem) {
    std::int64_t perPoint = 0;
    for (const MixedItem& item : problem.fromAnchors) {
        perPoint += IsDichotomous(item.model) ? 1 : item.model == ItemModel::GRM ? CategoryCount(item) - 1
                                                                                  : CategoryCount(item);
    }
    return perPoint * static_cast<std::int64_t>(problem.toGrid.theta.size()) * (problem.symmetric ? 2 : 1);
}

std::int64_t PointCategories(const MixedLinkProblem& problem) {
    std::int64_t categories = 0;
    for (const MixedItem& item : problem.fromAnchors) categories += CategoryCount(item);
    return categories * static_cast<std::int64_t>(problem.toGrid.theta.size()) * (problem.symmetric ? 2 : 1);
}

void GradientBench(benchmark::State& run, const Case& c, CurveCriterion criterion) {
    PreparedLink link;
    PrepareLink(MakeProblem(c, true), link);
    for (auto _ : run) {
        double gradient[2];
        double value = MixedCriterion<double>(link, criterion, AT_A, AT_K, -1, gradient, nullptr);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(gradient);
    }
}

// The same number of std::exp(double) calls on arguments sweeping -8 to 8.
void ExponentialFloorBench(benchmark::State& run, const Case& c) {
    const std::int64_t count = ExponentialCount(MakeProblem(c, true));
    run.counters["exp_calls"] = static_cast<double>(count);
    for (auto _ : run) {
        double x = -8.0;
        for (std::int64_t n = 0; n < count; ++n) {
            double e = std::exp(x);
            benchmark::DoNotOptimize(e);
            x = x + 0.0007;
            if (x > 8.0) x = -8.0;
        }
    }
}

// A whole link as the link command makes it, without the files: the analysis,
// then the report, JSON and picture.
std::int64_t lastEvaluations = 0;
void WholeLinkBench(benchmark::State& run, const Case& c) {
    const MixedLinkProblem problem = MakeProblem(c, true);
    LinkFile file;
    file.symmetric = true;
    LinkInputs inputs;
    inputs.problem = problem;
    for (std::size_t j = 0; j < problem.fromAnchors.size(); ++j) {
        inputs.fromIndex.push_back(static_cast<std::int32_t>(j));
        inputs.toIndex.push_back(static_cast<std::int32_t>(j));
    }
    for (auto _ : run) {
        MixedLinkResult result;
        std::string whyNot;
        if (!AnalyseMixedLink(problem, CurveCriterion::StockingLord, false, 1.0, 0.0, result, whyNot)) {
            run.SkipWithError(whyNot.c_str());
            return;
        }
        LinkRecordInput record;
        DescribeLink(file, inputs, result, record);
        std::string text = LinkRecordText(record) + LinkRecordJson(record) + LinkRecordSvg(record);
        benchmark::DoNotOptimize(text);
        lastEvaluations = result.evaluations;
    }
    run.counters["evaluations"] = static_cast<double>(lastEvaluations);
}

class SummaryReporter : public MedianReporter {
public:
    void PrintSummary() const {
        std::printf("\n%-11s %10s %10s %10s %8s %10s %8s\n", "case", "exp calls", "floor us", "SL+grad", "ratio",
                    "HB+grad", "ratio");
        for (const Case& c : MODEL_CASES) {
            const std::string m = c.name;
            const double floor = Microseconds("floor/" + m), sl = Microseconds("SL/" + m), hb = Microseconds("HB/" + m);
            if (floor <= 0.0) continue;
            std::printf("%-11s %10lld %10.1f %10.1f %8.2f %10.1f %8.2f\n", c.name,
                        static_cast<long long>(ExponentialCount(MakeProblem(c, true))), floor, sl, sl / floor, hb,
                        hb / floor);
        }
        std::printf("\n%-11s %16s %10s %14s\n", "case", "points x cats", "SL+grad", "ns per unit");
        std::vector<Case> growth = {MODEL_CASES.back()};
        growth.insert(growth.end(), GROWTH_CASES.begin(), GROWTH_CASES.end());
        for (const Case& c : growth) {
            const std::string m = c.name;
            const double sl = Microseconds("SL/" + m);
            if (sl <= 0.0) continue;
            const std::int64_t units = PointCategories(MakeProblem(c, true));
            std::printf("%-11s %16lld %10.1f %14.2f\n", c.name, static_cast<long long>(units), sl, sl * 1e3 / units);
        }
        const double link = Microseconds("link/mix"), sl = Microseconds("SL/mix");
        if (link > 0.0 && sl > 0.0) {
            std::printf("\nwhole link (symmetric SL, report, JSON, picture): %.0f us; %lld evaluations x %.1f us = "
                        "%.0f us; ratio %.2f\n",
                        link, static_cast<long long>(lastEvaluations), sl, lastEvaluations * sl,
                        link / (lastEvaluations * sl));
        }
    }

};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Case> all = MODEL_CASES;
    all.insert(all.end(), GROWTH_CASES.begin(), GROWTH_CASES.end());
    for (const Case& c : all) {
        const std::string m = c.name;
        if (m.find('-') == std::string::npos) {
            benchmark::RegisterBenchmark(("floor/" + m).c_str(), ExponentialFloorBench, c)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("HB/" + m).c_str(), GradientBench, c, CurveCriterion::Haebara)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("SL/" + m).c_str(), GradientBench, c, CurveCriterion::StockingLord)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("link/mix", WholeLinkBench, MODEL_CASES.back())->Unit(benchmark::kMicrosecond);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
