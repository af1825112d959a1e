// The cost of the standard errors from the item estimates: the whole link
// (symmetric Stocking-Lord with its report, JSON and picture) with and without
// covariances of every anchor parameter on both tests, for each model's 60
// anchors and the mix on 41 points; and both equatings of 100-item tests (the
// 60 anchors of the mix and 40 more items each) with and without the SEs of
// every equivalent.
#include "bench_summary.h"
#include "mixed_cases.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "equating/equating.h"
#include "equating/equating_errors.h"
#include "linking/estimation_errors.h"
#include "linking/mixed_link.h"
#include "models/ability_weights.h"
#include "writers/link_picture.h"
#include "writers/link_report.h"

namespace {

// Every parameter of every item, each with its own variance and a covariance
// with the next parameter of the same item.
AnchorCovariance EveryParameter(const std::vector<MixedItem>& items) {
    AnchorCovariance covariance;
    covariance.given = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto add = [&](ItemParameter which, std::size_t index) {
            covariance.parameters.push_back({static_cast<std::int32_t>(i), which, static_cast<std::int32_t>(index)});
        };
        const MixedItem& item = items[i];
        if (item.model == ItemModel::NRM) {
            for (std::size_t h = 0; h < item.slopes.size(); ++h) add(ItemParameter::CategorySlope, h);
            for (std::size_t h = 0; h < item.intercepts.size(); ++h) add(ItemParameter::CategoryIntercept, h);
            continue;
        }
        add(ItemParameter::Slope, 0);
        for (std::size_t k = 0; k < item.b.size(); ++k) add(ItemParameter::Location, k);
        if (item.model == ItemModel::ThreePL) add(ItemParameter::Asymptote, 0);
    }
    const std::size_t n = covariance.parameters.size();
    covariance.matrix.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        covariance.matrix[i * n + i] = 0.002 + 0.0001 * static_cast<double>(i % 10);
        if (i + 1 < n && covariance.parameters[i].pair == covariance.parameters[i + 1].pair) {
            covariance.matrix[i * n + i + 1] = covariance.matrix[(i + 1) * n + i] = 0.0005;
        }
    }
    return covariance;
}

void WholeLinkBench(benchmark::State& run, const Case& c, bool covariances) {
    MixedLinkProblem problem = MakeProblem(c, true);
    if (covariances) {
        problem.fromCovariance = EveryParameter(problem.fromAnchors);
        problem.toCovariance = EveryParameter(problem.toAnchors);
    }
    for (auto _ : run) {
        LinkAnalysis record;
        if (!AnalyseMixedLink(problem, record)) {
            run.SkipWithError(record.summary.whyNot.c_str());
            return;
        }
        std::string text = LinkReportText(record) + LinkReportJson(record) + LinkPictureSvg(record);
        benchmark::DoNotOptimize(text);
    }
}

// 100-item tests: the mix's 60 anchors and 40 items of each test's own.
struct EquatingCase {
    std::vector<MixedItem> from, to;
    MixedLinkProblem problem;
    EquatingRequest request;
};

EquatingCase MakeEquatingCase() {
    EquatingCase e;
    e.problem = MakeProblem(MODEL_CASES.back(), true);
    e.from = e.problem.fromAnchors;
    e.to = e.problem.toAnchors;
    Stream stream{MIXED_STREAM_SEED + 1};
    for (std::int32_t j = 0; j < 40; ++j) {
        e.from.push_back(j % 4 == 0 ? Graded(stream) : Dichotomous(stream));
        e.to.push_back(j % 4 == 0 ? Graded(stream) : Dichotomous(stream));
    }
    e.request.toPopulation.weights = NormalAbilityWeights(41, -4.0, 4.0, 0.0, 1.0);
    e.request.fromPopulation.weights = QuadratureAbilityWeights(41, 0.0, 1.0);
    return e;
}

void EquatingBench(benchmark::State& run, bool covariances) {
    const EquatingCase e = MakeEquatingCase();
    LinkAnalysis record;
    AnalyseMixedLink(e.problem, record);
    const double A = record.summary.estimate.A, K = record.summary.estimate.K;
    const AnchorCovariance from = EveryParameter(e.from), to = EveryParameter(e.to);
    EquatingCovariance fromPart{&from, {}}, toPart{&to, {}};
    MixedLinkProblem problem = e.problem;
    std::vector<std::int32_t> anchors(e.problem.fromAnchors.size());
    for (std::size_t p = 0; p < anchors.size(); ++p) anchors[p] = static_cast<std::int32_t>(p);
    AnchorPart(from, anchors, problem.fromCovariance, fromPart.anchorRows);
    AnchorPart(to, anchors, problem.toCovariance, toPart.anchorRows);
    for (auto _ : run) {
        EquatingResult result = Equate(e.request, e.from, e.to, A, K);
        if (covariances) {
            const LinkJacobian jacobian = CurveMethodJacobian(problem, CurveCriterion::StockingLord, A, K);
            EquatingStandardErrors(e.request, e.from, e.to, A, K, jacobian, fromPart, toPart, result);
        }
        benchmark::DoNotOptimize(result);
    }
}

class SummaryReporter : public MedianReporter {
public:
    void PrintSummary() const {
        std::printf("\n%-14s %12s %12s %8s\n", "case", "without us", "with us", "ratio");
        std::vector<std::string> names;
        for (const Case& c : MODEL_CASES) names.push_back(std::string("link/") + c.name);
        names.push_back("equating/100");
        for (const std::string& name : names) {
            const double without = Microseconds(name + "/without"), with = Microseconds(name + "/with");
            if (without <= 0.0 || with <= 0.0) continue;
            std::printf("%-14s %12.0f %12.0f %8.2f\n", name.c_str(), without, with, with / without);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Case& c : MODEL_CASES) {
        for (const bool covariances : {false, true}) {
            const std::string name = std::string("link/") + c.name + (covariances ? "/with" : "/without");
            benchmark::RegisterBenchmark(name.c_str(), WholeLinkBench, c, covariances)->Unit(benchmark::kMicrosecond);
        }
    }
    for (const bool covariances : {false, true}) {
        benchmark::RegisterBenchmark(covariances ? "equating/100/with" : "equating/100/without", EquatingBench,
                                     covariances)
            ->Unit(benchmark::kMicrosecond);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
