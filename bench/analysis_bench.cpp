// The cost of the linking analysis on the whole-run benchmark's largest cases
// (100 anchors on 99 points; 3-parameter, graded 9 and nominal 9 categories):
// each case is run in this process, its outcome taken from the listing, and then
// the whole analysis is timed, without and with the picture's three
// expected-score curves at 161 points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_cases.h"
#include "dialoguelink/link_analysis.h"
#include "recordio/record_format.h"
#include "run/run_driver.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The two numbers after `label` and after the next "K=" in the listing.
void ListedPair(const std::string& listing, const char* label, float& A, float& K) {
    const std::size_t at = listing.find(label);
    if (at == std::string::npos) {
        std::fprintf(stderr, "listing without %s\n", label);
        std::exit(1);
    }
    char* end = nullptr;
    A = std::strtof(listing.c_str() + at + std::strlen(label), &end);
    const char* k = std::strstr(end, "K=");
    K = k ? std::strtof(k + 2, nullptr) : 0.0f;
}

// The run state of the largest case of a model after a complete run, with its
// outcome as the listing reports it (the start and the result to four decimals).
std::unique_ptr<RunState> FinishedRun(const Model& model) {
    const fs::path directory = fs::temp_directory_path() / ("analysis_bench_" + std::string(model.name));
    fs::create_directories(directory);
    const CaseFiles files = MakeCase(model, Size{ITEM_COUNT, 99});
    std::ofstream(directory / "from_items.dat", std::ios::binary) << files.fromItems;
    std::ofstream(directory / "to_items.dat", std::ios::binary) << files.toItems;
    std::istringstream in(files.answers);
    std::ostringstream out, err;
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    BindConsole(&in, &out, &err);
    auto state = std::make_unique<RunState>();
    const std::int32_t status = RunProgram(*state);
    BindConsole(nullptr, nullptr, nullptr);
    fs::current_path(previous);
    const std::string listing = ReadText(directory / "KOV.LIS");
    fs::remove_all(directory);
    if (status != 0) {
        std::fprintf(stderr, "%s run ended with status %d\n", model.name, status);
        std::exit(1);
    }
    RunOutcome& outcome = state->outcome;
    ListedPair(listing, "INITIAL VALUE FOR A=", outcome.startA, outcome.startK);
    ListedPair(listing, "\r\n A= ", outcome.A, outcome.K);
    outcome.complete = true;
    outcome.ended = MinimisationEnd::Converged;
    return state;
}

const RunState& CaseState(std::int32_t index) {
    static std::unique_ptr<RunState> states[3];
    if (!states[index]) states[index] = FinishedRun(MODELS[index]);
    return *states[index];
}

void Analyse(benchmark::State& bench, std::int32_t index, bool withCurves) {
    const RunState& state = CaseState(index);
    for (auto _ : bench) {
        // The whole analysis, as every report file has it; withCurves adds the
        // picture's curves: TO, FROM before (1, 0) and after (the refined A and K).
        LinkAnalysis analysis = AnalyseLink(state, withCurves);
        benchmark::DoNotOptimize(analysis);
    }
    const LinkAnalysis analysis = AnalyseLink(state, withCurves);
    bench.counters["refinedSteps"] = Refined(analysis).iterations;
    bench.counters["minima"] = static_cast<double>(analysis.stability.minima.size());
}

void RegisterAll() {
    for (std::int32_t m = 0; m < 3; ++m) {
        const std::string name = MODELS[m].name;
        benchmark::RegisterBenchmark(("report/" + name).c_str(), Analyse, m, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("picture/" + name).c_str(), Analyse, m, true)->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
