// Fuzz target: a whole run in-process on arbitrary keyboard input, in a scratch
// directory that holds small item and ability files of every model. A run must end
// (normally or with a stated failure) within the fuzzer's time bound.
//
// The keyboard text is kept inside the scratch directory: a line that would name a
// path from the root, or climb out with "..", is altered before the run sees it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/cclink-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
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
