// The cost of whole runs. Generated linking cases of the 3-parameter, graded and
// nominal models, at several numbers of anchors and ability points, are run
// through the real program with their answers on standard input, each in a
// scratch directory, and timed by the child's processor time (user + system).
// Beside them: the program's floor (start-up and exit on a run whose input ends
// at the first question); the number of criterion evaluations of each run,
// counted by running the same case in this process (which must write the same
// files and console) with the criterion linked through counting functions of
// this program; the time of one CriterionValue and one CriterionGradient
// on the run's own state; and, for the largest cases, the criterion benchmark
// run as a child in the same session, so that a run's time can be set against
// floor + evaluations x time of one evaluation.
#include "bench_cases.h"
#include "mixed_cases.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "criterion/criterion.h"
#include "recordio/record_format.h"
#include "run/run_driver.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The time line of a listing with its time replaced by HH:MM:SS.
std::string MaskEndTime(std::string text) {
    const std::string prefix = "       END TIME= ";
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        if (at + prefix.size() + 8 <= text.size()) text.replace(at + prefix.size(), 8, "HH:MM:SS");
    }
    return text;
}

fs::path MakeScratchDirectory(const fs::path& parent, const std::string& name) {
    const fs::path path = parent / name;
    fs::create_directories(path);
    return path;
}

struct ChildRun {
    std::int32_t exitStatus = -1;
    double cpuSeconds = 0.0;   // user + system time of the child
};

// Runs program (with its arguments) in directory with inputFile as standard input
// and the console files in consoleDirectory; the child's processor time comes
// from wait4. The child is spawned without copying this process, so its time is
// the program's own from exec on.
ChildRun RunChild(const std::vector<std::string>& program, const fs::path& directory, const fs::path& inputFile,
                  const fs::path& consoleDirectory) {
    const fs::path screenFile = consoleDirectory / "screen.txt";
    const fs::path errorFile = consoleDirectory / "errors.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, screenFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv;
    for (const std::string& arg : program) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program[0].c_str(), std::strerror(spawned));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        std::exit(1);
    }
    ChildRun run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The median processor time of `repetitions` runs of the same input.
double MedianRunSeconds(const std::string& binary, const fs::path& directory, const fs::path& keyboardFile,
                        const fs::path& consoleDirectory, std::int32_t repetitions, std::int32_t expectedStatus) {
    std::vector<double> seconds;
    for (std::int32_t r = 0; r < repetitions; ++r) {
        const ChildRun run = RunChild({binary}, directory, keyboardFile, consoleDirectory);
        if (run.exitStatus != expectedStatus) {
            std::fprintf(stderr, "run in %s ended with status %d, not %d\n", directory.c_str(), run.exitStatus,
                         expectedStatus);
            std::exit(1);
        }
        seconds.push_back(run.cpuSeconds);
    }
    return Median(seconds);
}

// The processor time of one complete run of program (with its arguments).
double TimedRun(const std::vector<std::string>& program, const fs::path& directory, const fs::path& keyboardFile,
                const fs::path& consoleDirectory) {
    const ChildRun run = RunChild(program, directory, keyboardFile, consoleDirectory);
    if (run.exitStatus != 0) {
        std::fprintf(stderr, "%s in %s ended with status %d\n", program.back().c_str(), directory.c_str(),
                     run.exitStatus);
        std::exit(1);
    }
    return run.cpuSeconds;
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The median time of one call of work over five batches of at least 20 ms each.
double SecondsPerCall(const std::function<void()>& work) {
    std::int64_t calls = 1;
    while (true) {
        const double start = ProcessSeconds();
        for (std::int64_t n = 0; n < calls; ++n) work();
        if (ProcessSeconds() - start >= 0.02) break;
        calls *= 2;
    }
    std::vector<double> perCall;
    for (std::int32_t batch = 0; batch < 5; ++batch) {
        const double start = ProcessSeconds();
        for (std::int64_t n = 0; n < calls; ++n) work();
        perCall.push_back((ProcessSeconds() - start) / static_cast<double>(calls));
    }
    return Median(perCall);
}

}  // namespace

// The calls of CriterionValue and CriterionGradient made in this process.
// run_bench is linked with --wrap for both (CMakeLists.txt): every call of the
// library reaches the counting function below, which passes it on to the
// criterion itself. (The label names are the two functions' linker names.)
struct CriterionCallCounts {
    std::int64_t valueCalls = 0;
    std::int64_t gradientCalls = 0;
};
CriterionCallCounts criterionCallCounts;

float RealCriterionValue(RunState& state, const TransformCoefficients& coefficients)
    __asm__("__real__Z14CriterionValueR8RunStateRK21TransformCoefficients");
void RealCriterionGradient(RunState& state, float& value, const TransformCoefficients& coefficients,
                           float gradient[2], std::int32_t firstCallFlag)
    __asm__("__real__Z17CriterionGradientR8RunStateRfRK21TransformCoefficientsPfi");
float CountedCriterionValue(RunState& state, const TransformCoefficients& coefficients)
    __asm__("__wrap__Z14CriterionValueR8RunStateRK21TransformCoefficients");
void CountedCriterionGradient(RunState& state, float& value, const TransformCoefficients& coefficients,
                              float gradient[2], std::int32_t firstCallFlag)
    __asm__("__wrap__Z17CriterionGradientR8RunStateRfRK21TransformCoefficientsPfi");

float CountedCriterionValue(RunState& state, const TransformCoefficients& coefficients) {
    ++criterionCallCounts.valueCalls;
    return RealCriterionValue(state, coefficients);
}

void CountedCriterionGradient(RunState& state, float& value, const TransformCoefficients& coefficients,
                              float gradient[2], std::int32_t firstCallFlag) {
    ++criterionCallCounts.gradientCalls;
    RealCriterionGradient(state, value, coefficients, gradient, firstCallFlag);
}

namespace {

struct InProcessRun {
    std::int32_t exitStatus = -1;
    CriterionCallCounts calls;
    std::unique_ptr<RunState> state;
    std::string screen;
};

// The same run in this process, with the console bound to strings; the state
// stays for timing the criterion on it.
InProcessRun RunHere(const fs::path& directory, const std::string& keyboard) {
    InProcessRun run;
    std::istringstream in(keyboard);
    std::ostringstream out;
    std::ostringstream err;
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    BindConsole(&in, &out, &err);
    run.state = std::make_unique<RunState>();
    criterionCallCounts = CriterionCallCounts{};
    run.exitStatus = RunProgram(*run.state);
    run.calls = criterionCallCounts;
    BindConsole(nullptr, nullptr, nullptr);
    fs::current_path(previous);
    run.screen = out.str();
    return run;
}

// A and K as the listing reports them.
TransformCoefficients ListedCoefficients(const std::string& listing) {
    TransformCoefficients coefficients;
    const std::size_t at = listing.find("\r\n A= ");
    if (at == std::string::npos) {
        std::fprintf(stderr, "listing without coefficients\n");
        std::exit(1);
    }
    const char* line = listing.c_str() + at + 6;
    char* end = nullptr;
    coefficients.A = std::strtof(line, &end);
    const char* k = std::strstr(end, "K=");
    coefficients.K = k ? std::strtof(k + 2, nullptr) : 0.0f;
    return coefficients;
}

struct Result {
    const Model* model = nullptr;
    Size size{};
    std::int64_t units = 0;            // points x anchor categories
    std::int64_t valueCalls = 0;
    std::int64_t gradientCalls = 0;    // the first one, which builds the reference curve, included
    std::int32_t iterations = 0;
    bool paused = false;
    double runSeconds = 0.0;           // the program's processor time
    double inProcessSeconds = 0.0;     // the same run in this process, warm
    double valueSeconds = 0.0;         // one CriterionValue on the run's state
    double gradientSeconds = 0.0;      // one CriterionGradient, first-call flag 2
    double firstGradientSeconds = 0.0; // one CriterionGradient, first-call flag 1
    // Largest cases: the plain run, the run with all three report files, and the
    // run with --plot alone, timed in turn (medians), so that drifts of the
    // machine fall on all three alike.
    double plainSeconds = 0.0;
    double allSeconds = 0.0;
    double plotSeconds = 0.0;
};

std::int32_t ListedIterations(const std::string& listing) {
    const std::string prefix = " NUMBER OF ITERATIONS PERFORMED = ";
    const std::size_t at = listing.find(prefix);
    return at == std::string::npos ? -1 : std::atoi(listing.c_str() + at + prefix.size());
}

struct Options {
    std::string binary = CCLINK_BINARY;
    std::string criterionBench;       // the criterion benchmark, beside this program unless given
    std::string keep;                 // where to keep the files of the largest cases
    bool outputsOnly = false;         // run the largest cases once each, keep their files, time nothing
    bool largestOnly = false;         // time the largest case of each model only
    bool plainOnly = false;           // time no run with report files (a binary without the options)
    std::string floorAgainst;         // time only the floor, of the binary and of this one in turn
    std::int32_t repetitions = 7;     // runs of each case
    std::int32_t floorRepetitions = 31;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    options.criterionBench = (fs::read_symlink("/proc/self/exe").parent_path() / "criterion_bench").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const std::string& name) {
            return arg.rfind(name + "=", 0) == 0 ? arg.substr(name.size() + 1) : std::string();
        };
        if (!value("--binary").empty()) {
            options.binary = value("--binary");
        } else if (!value("--criterion-bench").empty()) {
            options.criterionBench = value("--criterion-bench");
        } else if (!value("--keep").empty()) {
            options.keep = value("--keep");
        } else if (!value("--outputs").empty()) {
            options.keep = value("--outputs");
            options.outputsOnly = true;
        } else if (!value("--floor-against").empty()) {
            options.floorAgainst = value("--floor-against");
        } else if (arg == "--plain-only") {
            options.plainOnly = true;
        } else if (arg == "--largest") {
            options.largestOnly = true;
        } else if (!value("--repetitions").empty()) {
            options.repetitions = std::max(1, std::atoi(value("--repetitions").c_str()));
        } else {
            std::fprintf(stderr,
                         "usage: run_bench [--binary=PATH] [--criterion-bench=PATH] [--keep=DIR | --outputs=DIR] "
                         "[--largest] [--plain-only] [--repetitions=N] [--floor-against=PATH]\n");
            std::exit(2);
        }
    }
    return options;
}

// The floor: the binary on an empty keyboard, which ends the run at the title question.
double MeasureFloor(const Options& options, const fs::path& scratch, const std::string& name) {
    const fs::path directory = MakeScratchDirectory(scratch, name);
    const fs::path console = MakeScratchDirectory(scratch, name + "-console");
    const fs::path keyboard = console / "keyboard.txt";
    WriteFile(keyboard, "");
    return MedianRunSeconds(options.binary, directory, keyboard, console, options.floorRepetitions,
                            FAILURE_EXIT_STATUS);
}

// The floors of two binaries side by side: one run of each in turn, so that a
// drift of the machine falls on both alike; medians of FLOOR_PAIR_RUNS each.
constexpr std::int32_t FLOOR_PAIR_RUNS = 201;

void CompareFloors(const Options& options, const fs::path& scratch) {
    const fs::path directory = MakeScratchDirectory(scratch, "floors");
    const fs::path console = MakeScratchDirectory(scratch, "floors-console");
    const fs::path keyboard = console / "keyboard.txt";
    WriteFile(keyboard, "");
    std::vector<double> binary;
    std::vector<double> against;
    for (std::int32_t r = 0; r < FLOOR_PAIR_RUNS; ++r) {
        binary.push_back(MedianRunSeconds(options.binary, directory, keyboard, console, 1, FAILURE_EXIT_STATUS));
        against.push_back(
            MedianRunSeconds(options.floorAgainst, directory, keyboard, console, 1, FAILURE_EXIT_STATUS));
    }
    const double mine = Median(binary);
    const double theirs = Median(against);
    std::printf("Floor (empty keyboard), median of %d runs each, in turn:\n  %s: %.3f ms\n  %s: %.3f ms\n"
                "  ratio: %.3f\n",
                FLOOR_PAIR_RUNS, options.binary.c_str(), mine * 1e3, options.floorAgainst.c_str(), theirs * 1e3,
                mine / theirs);
}

Result MeasureCase(const Options& options, const fs::path& scratch, const Model& model, const Size& size) {
    const std::string name = std::string(model.name) + "-" + std::to_string(size.anchors) + "x" +
                             std::to_string(size.points);
    const CaseFiles files = MakeCase(model, size);
    const fs::path child = MakeScratchDirectory(scratch, name);
    const fs::path here = MakeScratchDirectory(scratch, name + "-in-process");
    const fs::path console = MakeScratchDirectory(scratch, name + "-console");
    for (const fs::path& directory : {child, here}) {
        WriteFile(directory / "from_items.dat", files.fromItems);
        WriteFile(directory / "to_items.dat", files.toItems);
    }
    const fs::path keyboard = console / "keyboard.txt";
    WriteFile(keyboard, files.answers);

    Result result;
    result.model = &model;
    result.size = size;
    result.units = static_cast<std::int64_t>(size.points) * size.anchors * model.categories;
    result.runSeconds = MedianRunSeconds(options.binary, child, keyboard, console,
                                         options.outputsOnly ? 1 : options.repetitions, 0);

    // The same run here counts the evaluations; it must write what the program wrote.
    InProcessRun run = RunHere(here, files.answers);
    const std::string listing = ReadFile(child / "KOV.LIS");
    const std::string screen = ReadFile(console / "screen.txt");
    if (run.exitStatus != 0 || MaskEndTime(ReadFile(here / "KOV.LIS")) != MaskEndTime(listing) ||
        ReadFile(here / "from_items_on_to.dat") != ReadFile(child / "from_items_on_to.dat") || run.screen != screen) {
        std::fprintf(stderr, "%s: the run in this process differs from the program's\n", name.c_str());
        std::exit(1);
    }
    if (run.calls.valueCalls == 0 || run.calls.gradientCalls == 0) {
        std::fprintf(stderr, "%s: no criterion call was counted; is run_bench linked with --wrap?\n", name.c_str());
        std::exit(1);
    }
    result.valueCalls = run.calls.valueCalls;
    result.gradientCalls = run.calls.gradientCalls;
    result.iterations = ListedIterations(listing);
    result.paused = screen.find("too many iterations") != std::string::npos ||
                    screen.find("Brent exceed") != std::string::npos;

    if (!options.keep.empty() && size.anchors == ITEM_COUNT && size.points == MAX_POINTS) {
        const fs::path kept = fs::path(options.keep) / model.name;
        fs::create_directories(kept);
        WriteFile(kept / "KOV.LIS", MaskEndTime(listing));
        WriteFile(kept / "from_items_on_to.dat", ReadFile(child / "from_items_on_to.dat"));
        WriteFile(kept / "screen.txt", screen);
        WriteFile(kept / "errors.txt", ReadFile(console / "errors.txt"));
        // The inputs too, so that the case can be run again by hand.
        WriteFile(kept / "answers.txt", files.answers);
        WriteFile(kept / "from_items.dat", files.fromItems);
        WriteFile(kept / "to_items.dat", files.toItems);
    }
    if (options.outputsOnly) return result;

    if (!options.plainOnly && size.anchors == ITEM_COUNT && size.points == MAX_POINTS) {
        const std::vector<std::string> plain{options.binary};
        const std::vector<std::string> all{options.binary, "--report", "r.txt", "--json", "r.json", "--plot",
                                           "p.svg"};
        const std::vector<std::string> plot{options.binary, "--plot", "p.svg"};
        std::vector<double> plainSeconds, allSeconds, plotSeconds;
        for (std::int32_t r = 0; r < options.repetitions; ++r) {
            plainSeconds.push_back(TimedRun(plain, child, keyboard, console));
            allSeconds.push_back(TimedRun(all, child, keyboard, console));
            plotSeconds.push_back(TimedRun(plot, child, keyboard, console));
        }
        for (const char* file : {"r.txt", "r.json", "p.svg"}) {
            if (!fs::exists(child / file) || fs::file_size(child / file) == 0) {
                std::fprintf(stderr, "%s: the run wrote no %s\n", name.c_str(), file);
                std::exit(1);
            }
        }
        result.plainSeconds = Median(plainSeconds);
        result.allSeconds = Median(allSeconds);
        result.plotSeconds = Median(plotSeconds);
    }

    std::vector<double> inProcess;
    for (std::int32_t r = 0; r < 5; ++r) {
        const double start = ProcessSeconds();
        RunHere(here, files.answers);
        inProcess.push_back(ProcessSeconds() - start);
    }
    result.inProcessSeconds = Median(inProcess);

    // One evaluation of each kind on the run's own state, at the coefficients found.
    const TransformCoefficients at = ListedCoefficients(listing);
    RunState& state = *run.state;
    result.valueSeconds = SecondsPerCall([&] {
        float f = RealCriterionValue(state, at);
        benchmark::DoNotOptimize(f);
    });
    for (const std::int32_t flag : {2, 1}) {
        const double seconds = SecondsPerCall([&] {
            float value = 0.0f;
            float gradient[2] = {};
            RealCriterionGradient(state, value, at, gradient, flag);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(gradient);
        });
        (flag == 2 ? result.gradientSeconds : result.firstGradientSeconds) = seconds;
    }
    return result;
}

// Medians (microseconds) of the criterion benchmark's value, gradient and floor
// loops per model, from its JSON output; empty when it cannot be run.
std::map<std::string, double> RunCriterionBench(const Options& options, const fs::path& scratch) {
    std::map<std::string, double> medians;
    if (!fs::exists(options.criterionBench)) return medians;
    const fs::path console = MakeScratchDirectory(scratch, "criterion-bench");
    const fs::path out = console / "criterion.json";
    WriteFile(console / "input.txt", "");
    const ChildRun run = RunChild({options.criterionBench, "--benchmark_repetitions=5",
                                   "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2",
                                   "--benchmark_out_format=json", "--benchmark_out=" + out.string()},
                                  console, console / "input.txt", console);
    if (run.exitStatus != 0) return medians;
    // Each aggregate's name comes before its cpu_time, in microseconds as registered.
    const std::string json = ReadFile(out);
    const std::string nameKey = "\"name\": \"";
    const std::string timeKey = "\"cpu_time\": ";
    for (std::size_t at = json.find(nameKey); at != std::string::npos; at = json.find(nameKey, at + 1)) {
        const std::size_t begin = at + nameKey.size();
        const std::string name = json.substr(begin, json.find('"', begin) - begin);
        const std::string suffix = "_median";
        const std::size_t time = json.find(timeKey, begin);
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            time == std::string::npos) {
            continue;
        }
        medians[name.substr(0, name.size() - suffix.size())] = std::strtod(json.c_str() + time + timeKey.size(), nullptr);
    }
    return medians;
}

// Least squares y = intercept + slope * x, and the coefficient of determination.
void FitLine(const std::vector<double>& x, const std::vector<double>& y, double& intercept, double& slope,
             double& r2) {
    const double n = static_cast<double>(x.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    intercept = (sy - slope * sx) / n;
    const double mean = sy / n;
    double total = 0.0, residual = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        total += (y[i] - mean) * (y[i] - mean);
        const double e = y[i] - (intercept + slope * x[i]);
        residual += e * e;
    }
    r2 = total > 0.0 ? 1.0 - residual / total : 1.0;
}

// floor + value calls x value time + gradient calls x gradient time.
double Predicted(double floor, const Result& r, double valueSeconds, double gradientSeconds) {
    return floor + static_cast<double>(r.valueCalls) * valueSeconds +
           static_cast<double>(r.gradientCalls) * gradientSeconds;
}

void PrintReport(const std::vector<Result>& results, double floorBefore, double floorAfter,
                 const std::map<std::string, double>& criterionBench, const Options& options) {
    const double floor = 0.5 * (floorBefore + floorAfter);
    std::printf("Process floor (empty keyboard, the run ends at the first question): %.3f ms before and %.3f ms "
                "after the cases; %.3f ms below.\n",
                floorBefore * 1e3, floorAfter * 1e3, floor * 1e3);
    std::printf("Processor time (user + system) of the program, median of %d runs per case. Value and gradient: one "
                "evaluation on the run's own state, measured here. P x AC: points x anchor categories.\n\n",
                options.repetitions);
    std::printf("| model | anchors | points | P x AC | iterations | value + gradient calls | run ms | run/floor |"
                " value us | gradient us | value ns per P x AC | predicted ms | run/predicted |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Result& r : results) {
        const double predicted = Predicted(floor, r, r.valueSeconds, r.gradientSeconds);
        std::printf("| %s | %d | %d | %lld | %d%s | %lld + %lld | %.2f | %.1f | %.1f | %.1f | %.2f | %.2f | %.3f |\n",
                    r.model->name, r.size.anchors, r.size.points, static_cast<long long>(r.units), r.iterations,
                    r.paused ? " (paused)" : "", static_cast<long long>(r.valueCalls),
                    static_cast<long long>(r.gradientCalls), r.runSeconds * 1e3, r.runSeconds / floor,
                    r.valueSeconds * 1e6, r.gradientSeconds * 1e6,
                    r.valueSeconds * 1e9 / static_cast<double>(r.units), predicted * 1e3, r.runSeconds / predicted);
    }

    std::printf("\nLargest cases (100 anchors, 99 points) against floor + calls x time of one evaluation from the "
                "criterion benchmark (criterion_bench, medians of 5, run in this session):\n\n");
    std::printf("| model | run ms | floor ms | value + gradient calls | bench value us | bench gradient us |"
                " predicted ms | run/predicted | exp floor us | value/exp floor | gradient/exp floor |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Result& r : results) {
        if (r.size.anchors != ITEM_COUNT || r.size.points != MAX_POINTS) continue;
        const std::string m = r.model->name;
        const auto value = criterionBench.find("value/" + m);
        const auto gradient = criterionBench.find("gradient/" + m);
        const auto expFloor = criterionBench.find("floor/" + m);
        if (value == criterionBench.end() || gradient == criterionBench.end() || expFloor == criterionBench.end()) {
            std::printf("| %s | %.2f | %.3f | %lld + %lld | (criterion_bench not run) | | | | | | |\n", m.c_str(),
                        r.runSeconds * 1e3, floor * 1e3, static_cast<long long>(r.valueCalls),
                        static_cast<long long>(r.gradientCalls));
            continue;
        }
        const double predicted = Predicted(floor, r, value->second * 1e-6, gradient->second * 1e-6);
        std::printf("| %s | %.2f | %.3f | %lld + %lld | %.1f | %.1f | %.2f | %.3f | %.1f | %.2f | %.2f |\n",
                    m.c_str(), r.runSeconds * 1e3, floor * 1e3, static_cast<long long>(r.valueCalls),
                    static_cast<long long>(r.gradientCalls), value->second, gradient->second, predicted * 1e3,
                    r.runSeconds / predicted, expFloor->second, value->second / expFloor->second,
                    gradient->second / expFloor->second);
    }

    std::printf("\nWhere the time of the largest cases goes (ms): the evaluations at the times measured here; the "
                "reference curve, built by the first gradient call (its time over a later call's); the rest of the "
                "run in this process (dialogue, item files, listing, output file); the rest in a fresh process "
                "(the program's run over its floor and over the run in this process).\n\n");
    std::printf("| model | run | floor | evaluations | reference curve | rest in process | rest in a fresh process |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|\n");
    for (const Result& r : results) {
        if (r.size.anchors != ITEM_COUNT || r.size.points != MAX_POINTS) continue;
        const double evaluations = Predicted(0.0, r, r.valueSeconds, r.gradientSeconds);
        const double reference = r.firstGradientSeconds - r.gradientSeconds;
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r.model->name, r.runSeconds * 1e3,
                    floor * 1e3, evaluations * 1e3, reference * 1e3,
                    (r.inProcessSeconds - evaluations - reference) * 1e3,
                    (r.runSeconds - floor - r.inProcessSeconds) * 1e3);
    }

    std::printf("\nThe report and the picture on the largest cases (ms; the three runs timed in turn, median of %d "
                "each): the run with --report, --json and --plot at most twice the plain run; --plot alone costs "
                "what they do, the analysis being the same.\n\n",
                options.repetitions);
    std::printf("| model | plain run | all three | ratio (bound 2) | --plot | ratio |\n");
    std::printf("|---|--:|--:|--:|--:|--:|\n");
    for (const Result& r : results) {
        if (options.plainOnly || r.size.anchors != ITEM_COUNT || r.size.points != MAX_POINTS) continue;
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r.model->name, r.plainSeconds * 1e3,
                    r.allSeconds * 1e3, r.allSeconds / r.plainSeconds, r.plotSeconds * 1e3,
                    r.plotSeconds / r.plainSeconds);
    }

    // Linearity: one evaluation against points x anchor categories, and the run
    // over its floor against evaluations x points x anchor categories, per model.
    if (options.largestOnly) return;
    std::printf("\nLinear fits over the seven sizes of each model:\n\n");
    std::printf("| model | value us = a + b (P x AC): a us | b ns | R^2 |"
                " run - floor = a + b (calls x P x AC): a ms | b ns | R^2 |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|\n");
    for (const Model& model : MODELS) {
        std::vector<double> units, value, work, excess;
        for (const Result& r : results) {
            if (r.model != &model) continue;
            units.push_back(static_cast<double>(r.units));
            value.push_back(r.valueSeconds);
            work.push_back(static_cast<double>(r.units) * static_cast<double>(r.valueCalls + r.gradientCalls));
            excess.push_back(r.runSeconds - floor);
        }
        double a1 = 0, b1 = 0, q1 = 0, a2 = 0, b2 = 0, q2 = 0;
        FitLine(units, value, a1, b1, q1);
        FitLine(work, excess, a2, b2, q2);
        std::printf("| %s | %.2f | %.3f | %.5f | %.3f | %.3f | %.5f |\n", model.name, a1 * 1e6, b1 * 1e9, q1,
                    a2 * 1e3, b2 * 1e9, q2);
    }
}

// The mixed-format case of the link command (60 anchors: 40 3PL, 10 GRM with 5
// categories, 10 GPCM with 4; 41 points; symmetric Stocking-Lord with the
// report, JSON and picture) through the real program, against the program's
// floor plus its evaluations (counted by the same link in this process) times
// the time of one evaluation with its gradient.
void MeasureMixedLink(const Options& options, const fs::path& scratch, double floor) {
    const MixedLinkProblem problem = MakeProblem(MODEL_CASES.back(), true);
    const fs::path directory = MakeScratchDirectory(scratch, "mixed-link");
    const fs::path console = MakeScratchDirectory(scratch, "mixed-link-console");
    WriteLinkCase(problem, directory);
    const fs::path keyboard = console / "keyboard.txt";
    WriteFile(keyboard, "");
    const std::vector<std::string> program{options.binary, "link",   "link.toml", "--report", "r.txt",
                                           "--json",       "r.json", "--plot",    "p.svg"};
    std::vector<double> seconds;
    for (std::int32_t r = 0; r < options.repetitions; ++r) seconds.push_back(TimedRun(program, directory, keyboard, console));
    LinkAnalysis result;
    std::int64_t evaluations = 0;
    if (!AnalyseMixedLink(problem, result, &evaluations)) {
        std::fprintf(stderr, "mixed link: %s\n", result.summary.whyNot.c_str());
        std::exit(1);
    }
    PreparedLink link;
    PrepareLink(problem, link);
    const double evaluation = SecondsPerCall([&] {
        double gradient[2];
        double value = MixedCriterion<double>(link, CurveCriterion::StockingLord, result.summary.estimate.A,
                                              result.summary.estimate.K, -1, gradient, nullptr);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(gradient);
    });
    const double run = Median(seconds);
    const double predicted = floor + static_cast<double>(evaluations) * evaluation;
    std::printf("\n## Mixed-format link (60 anchors x 41 points, symmetric SL, --report --json --plot)\n\n");
    std::printf("| run ms | floor ms | evaluations | one evaluation us | floor + evaluations ms | ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| %.2f | %.2f | %lld | %.1f | %.2f | %.2f |\n", run * 1e3, floor * 1e3,
                static_cast<long long>(evaluations), evaluation * 1e6, predicted * 1e3, run / predicted);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "cclink-run-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    if (!options.floorAgainst.empty()) {
        CompareFloors(options, scratch);
        fs::remove_all(scratch);
        return 0;
    }
    if (options.outputsOnly) {
        for (const Model& model : MODELS) MeasureCase(options, scratch, model, Size{ITEM_COUNT, MAX_POINTS});
        fs::remove_all(scratch);
        return 0;
    }

    const double floorBefore = MeasureFloor(options, scratch, "floor-before");
    std::vector<Result> results;
    for (const Model& model : MODELS) {
        for (const Size& size : SIZES) {
            if (options.largestOnly && (size.anchors != ITEM_COUNT || size.points != MAX_POINTS)) continue;
            results.push_back(MeasureCase(options, scratch, model, size));
        }
    }
    const std::map<std::string, double> criterionBench = RunCriterionBench(options, scratch);
    const double floorAfter = MeasureFloor(options, scratch, "floor-after");
    PrintReport(results, floorBefore, floorAfter, criterionBench, options);
    MeasureMixedLink(options, scratch, 0.5 * (floorBefore + floorAfter));
    fs::remove_all(scratch);
    return 0;
}
