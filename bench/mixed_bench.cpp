// The mixed-format link's engine. One evaluation of the criterion with its
// gradient against a floor loop making the exponentials it needs, for each
// model and for a mix of 60 anchors (40 3PL, 10 GRM with 5 categories, 10 GPCM
// with 4) on 41 points; the growth of that cost with points x anchor
// categories; and a whole link (symmetric Stocking-Lord with the report, JSON
// and picture) against its evaluations times the cost of one.
#include "bench_summary.h"
#include "mixed_cases.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "linkfile/link_file.h"
#include "linking/mixed_link.h"
#include "writers/link_picture.h"
#include "writers/link_report.h"

namespace {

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
    for (auto _ : run) {
        LinkAnalysis record;
        std::int64_t evaluations = 0;
        if (!AnalyseMixedLink(problem, record, &evaluations)) {
            run.SkipWithError(record.summary.whyNot.c_str());
            return;
        }
        std::string text = LinkReportText(record) + LinkReportJson(record) + LinkPictureSvg(record);
        benchmark::DoNotOptimize(text);
        lastEvaluations = evaluations;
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
