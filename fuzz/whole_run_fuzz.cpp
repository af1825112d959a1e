// Fuzz target: a whole run in-process on arbitrary keyboard input, in a scratch
// directory that holds small item and ability files of every model. A run must end
// (normally or with a stated failure) within the fuzzer's time bound.
//
// The scratch directory is removed when the fuzzer exits normally (at the end of
// its time or of its runs). The keyboard text is kept inside the scratch
// directory: a line that would name a path from the root, or climb out with "..",
// is altered before the run sees it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "recordio/record_format.h"
#include "run/run_driver.h"

namespace {

void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Fixed(float value) {
    char field[32];
    std::snprintf(field, sizeof field, "%10.4f", static_cast<double>(value));
    return field;
}

// Item files of every model, ten items each, made once in the scratch directory.
void WriteItemFiles() {
    std::string d1, d2, d3, graded, tolvar, multilog, thetas;
    for (int j = 0; j < 10; ++j) {
        const float a = 0.5f + 0.15f * static_cast<float>(j);
        const float b = -1.5f + 0.3f * static_cast<float>(j);
        d1 += Fixed(b) + "\n";
        d2 += Fixed(a) + Fixed(b) + "\n";
        d3 += Fixed(a) + Fixed(b) + Fixed(0.2f) + "\n";
        graded += Fixed(a) + Fixed(b - 1.0f) + Fixed(b) + Fixed(b + 1.0f) + "\n";
        tolvar += Fixed(-a) + Fixed(b) + "\n" + Fixed(0.0f) + Fixed(0.0f) + "\n" + Fixed(a) + Fixed(-b) + "\n";
        multilog += Fixed(a) + Fixed(2.0f * a) + Fixed(b) + Fixed(-b) + Fixed(0.0f) + Fixed(0.0f) + "\n";
    }
    for (int i = 0; i < 20; ++i) thetas += Fixed(-2.0f + 0.2f * static_cast<float>(i)) + "\n";
    WriteFile("d1.dat", d1);
    WriteFile("d2.dat", d2);
    WriteFile("d3.dat", d3);
    WriteFile("g.dat", graded);
    WriteFile("nt.dat", tolvar);
    WriteFile("nm.dat", multilog);
    WriteFile("th.dat", thetas);
}

// Keeps every name the keyboard may type inside the scratch directory.
std::string ConfineToDirectory(std::string keyboard) {
    for (std::size_t at = keyboard.find(".."); at != std::string::npos; at = keyboard.find("..", at)) {
        keyboard[at + 1] = '_';
    }
    bool lineStart = true;
    for (char& c : keyboard) {
        if (lineStart && c == '/') c = '_';
        if (c == '\n') {
            lineStart = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            lineStart = false;
        }
    }
    return keyboard;
}

// The scratch directory the runs work in, removed when the fuzzer exits.
std::filesystem::path scratchDirectory;

void RemoveScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchDirectory, ignored);
}

// The fuzzer's options that name a file or directory (or a prefix of one).
constexpr const char* PATH_OPTIONS[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                        "-features_dir=", "-merge_control_file=", "-stop_file=",
                                        "-data_flow_trace=", "-focus_function_file="};

// arg with a relative path made absolute against directory: a corpus directory
// or file (any argument that is not an option), or the value of a path option.
std::string Absolute(const std::string& arg, const std::filesystem::path& directory) {
    std::size_t valueAt = 0;
    if (!arg.empty() && arg[0] == '-') {
        valueAt = std::string::npos;
        for (const char* option : PATH_OPTIONS) {
            if (arg.rfind(option, 0) == 0) valueAt = std::char_traits<char>::length(option);
        }
    }
    if (valueAt == std::string::npos || valueAt >= arg.size() || arg[valueAt] == '/') return arg;
    // A prefix such as "crash-" or "out/" stays a prefix: only the directory is added.
    return arg.substr(0, valueAt) + (directory / arg.substr(valueAt)).string();
}

}  // namespace

// Every run works in a scratch directory, so the fuzzer's own paths are made
// absolute before the change of directory; crash files go where the fuzzer was
// started unless an artifact prefix says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::filesystem::path started = std::filesystem::current_path();
    static std::vector<std::string> args;
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        args.push_back(i == 0 ? arg : Absolute(arg, started));
        if (arg.rfind("-artifact_prefix=", 0) == 0) artifactPrefix = true;
    }
    if (!artifactPrefix) args.push_back("-artifact_prefix=" + (started / "").string());
    static std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();

    std::string pattern = (std::filesystem::temp_directory_path() / "cclink-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    scratchDirectory = pattern;
    std::atexit(RemoveScratchDirectory);
    WriteItemFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto state = std::make_unique<RunState>();
    *state = RunState{};
    std::istringstream keyboard(ConfineToDirectory(std::string(reinterpret_cast<const char*>(data), size)));
    BindConsole(&keyboard, &fuzzsupport::NullStream(), &fuzzsupport::NullStream());
    RunProgram(*state);
    BindConsole(nullptr, nullptr, nullptr);
    return 0;
}
