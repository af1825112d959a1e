// The cost of networks of forms, read, linked and composed in this process
// (no output written): one two-form link with its SEs from the item estimates
// against ten forms of 40 items with 15 anchors between neighbours, chained,
// averaged and joint, each with the SEs; and chains of 25, 50 and 100 forms,
// to see the time grow with the forms.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "network/network_build.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t FORM_ITEMS = 40;
constexpr std::int32_t SHARED_ITEMS = 15;

// A number in [low, high) from a fixed sequence.
double Uniform(std::uint64_t& state, double low, double high) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
}

// Forms 0 ... count - 1, each of FORM_ITEMS items (3PL, every fifth GRM), form
// t sharing SHARED_ITEMS with form t + 1; on its own scale theta_0 = A_t theta + K_t.
// With covariances: each parameter's variance on its own.
fs::path MakeForms(std::int32_t count, bool covariances, const std::string& way) {
    const fs::path dir = fs::temp_directory_path() / ("cclink-network-bench-" + std::to_string(count) + way +
                                                       (covariances ? "-cov" : ""));
    fs::create_directories(dir);
    std::uint64_t state = 31;
    const std::int32_t step = FORM_ITEMS - SHARED_ITEMS;
    std::vector<std::vector<double>> pool;
    for (std::int32_t j = 0; j < step * count + SHARED_ITEMS; ++j) {
        pool.push_back({Uniform(state, 0.7, 1.6), Uniform(state, -1.8, 1.8), Uniform(state, 0.1, 0.25),
                        Uniform(state, 0.4, 0.9), Uniform(state, 0.4, 0.9)});
    }
    std::string network = "base = \"F0\"\n";
    for (std::int32_t t = 0; t < count; ++t) {
        const double A = t == 0 ? 1.0 : Uniform(state, 0.9, 1.1), K = t == 0 ? 0.0 : Uniform(state, -0.2, 0.2);
        std::string table = "item,model,a,b,c,b1,b2,b3\n", names, rows;
        std::vector<std::string> parameters;
        for (std::int32_t j = step * t; j < step * t + FORM_ITEMS; ++j) {
            const std::vector<double>& p = pool[j];
            const std::string id = "I" + std::to_string(j);
            char line[256];
            if (j % 5 == 0) {
                const double b1 = p[1] - p[3], b2 = p[1], b3 = p[1] + p[4];
                std::snprintf(line, sizeof line, "%s,GRM,%.4f,,,%.4f,%.4f,%.4f\n", id.c_str(), p[0] * A, (b1 - K) / A,
                              (b2 - K) / A, (b3 - K) / A);
                for (const char* name : {".a", ".b1", ".b2", ".b3"}) parameters.push_back(id + name);
            } else {
                std::snprintf(line, sizeof line, "%s,3PL,%.4f,%.4f,%.4f,,,\n", id.c_str(), p[0] * A, (p[1] - K) / A, p[2]);
                for (const char* name : {".a", ".b", ".c"}) parameters.push_back(id + name);
            }
            table += line;
        }
        std::ofstream(dir / ("form" + std::to_string(t) + ".csv")) << table;
        network += "[[forms]]\nid = \"F" + std::to_string(t) + "\"\nitems = \"form" + std::to_string(t) + ".csv\"\nD = 1.7\n";
        if (!covariances) continue;
        std::string matrix;
        for (const std::string& name : parameters) matrix += "," + name;
        matrix += "\n";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            matrix += parameters[i];
            for (std::size_t k = 0; k < parameters.size(); ++k) matrix += i == k ? ",0.004" : ",0";
            matrix += "\n";
        }
        std::ofstream(dir / ("form" + std::to_string(t) + "_cov.csv")) << matrix;
        network += "covariance = \"form" + std::to_string(t) + "_cov.csv\"\n";
    }
    network += "[link]\nweights = \"quadrature\"\npoints = 41\n";
    if (way == "joint") network += "network = \"joint\"\nmethod = \"haberman\"\n";
    if (way == "average") network += "network = \"average\"\n";
    std::ofstream(dir / "network.toml") << network;
    return dir / "network.toml";
}

void Network(benchmark::State& state, std::int32_t forms, bool covariances, const std::string& way) {
    const fs::path file = MakeForms(forms, covariances, way);
    for (auto _ : state) {
        NetworkFile network;
        ReadNetworkFile(file.string(), network);
        NetworkInputs inputs;
        ReadNetworkInputs(network, inputs);
        NetworkRecord record;
        std::string whyNot;
        if (!AnalyseNetwork(network, inputs, record, whyNot)) state.SkipWithError(whyNot.c_str());
        benchmark::DoNotOptimize(record.forms.back().coefficients.A);
    }
    fs::remove_all(file.parent_path());
}

}  // namespace

BENCHMARK_CAPTURE(Network, two_forms_with_ses, 2, true, "chain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Network, ten_forms_joint_with_ses, 10, true, "joint")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Network, ten_forms_chain_with_ses, 10, true, "chain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Network, chain_of_25, 25, false, "chain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Network, chain_of_50, 50, false, "chain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Network, chain_of_100, 100, false, "chain")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
