#include "support/process_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "recordio/record_format.h"
#include "run/run_driver.h"

namespace testsupport {

ScratchDirectory::ScratchDirectory() {
    std::random_device device;
    std::mt19937_64 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("cclink-test-" + std::to_string(random() % 1000000000000ULL));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Make everything removable again, in case a test took write permission away.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::Write(const std::string& name, const std::string& text) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ScratchDirectory::Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ScratchDirectory::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

namespace {

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProcessResult RunProgramBinary(const std::filesystem::path& directory, const std::string& keyboard,
                               std::int32_t timeoutSeconds) {
    return RunProgramBinary(directory, keyboard, {}, timeoutSeconds);
}

ProcessResult RunProgramBinary(const std::filesystem::path& directory, const std::string& keyboard,
                               const std::vector<std::string>& arguments, std::int32_t timeoutSeconds) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CCLINK_BINARY));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The console files live beside the run's directory so they never show up
    // among the files the run wrote.
    ScratchDirectory console;
    const auto inputFile = console / "keyboard";
    const auto screenFile = console / "screen";
    const auto errorFile = console / "errors";
    console.Write("keyboard", keyboard);

    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = open(inputFile.c_str(), O_RDONLY);
        int out = open(screenFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(CCLINK_BINARY, argv.data());
        _exit(127);
    }
    ProcessResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.screen = ReadWhole(screenFile);
    result.errors = ReadWhole(errorFile);
    return result;
}

ProcessResult RunInProcess(const std::filesystem::path& directory, const std::string& keyboard) {
    std::istringstream in(keyboard);
    std::ostringstream out;
    std::ostringstream err;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    BindConsole(&in, &out, &err);
    auto state = std::make_unique<RunState>();
    ProcessResult result;
    result.exitStatus = RunProgram(*state);
    BindConsole(nullptr, nullptr, nullptr);
    std::filesystem::current_path(previous);
    result.screen = out.str();
    result.errors = err.str();
    return result;
}

std::string Records(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> SplitRecords(const std::string& text) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            records.push_back(text.substr(start));
            break;
        }
        records.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return records;
}

std::string MaskEndTime(const std::string& text) {
    static const std::string prefix = "       END TIME= ";
    std::string masked = text;
    for (std::size_t at = masked.find(prefix); at != std::string::npos; at = masked.find(prefix, at + 1)) {
        const std::size_t time = at + prefix.size();
        if (time + 8 <= masked.size() && masked[time + 2] == ':' && masked[time + 5] == ':') {
            masked.replace(time, 8, "HH:MM:SS");
        }
    }
    return masked;
}

}  // namespace testsupport
