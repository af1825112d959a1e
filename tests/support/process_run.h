// Helpers for tests of whole runs: a scratch directory, file contents, and the
// real program run there with scripted keyboard input, or a run in-process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh empty directory under the system's temporary directory, removed when
// the object goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes text to the file name in the directory, exactly as given.
    void Write(const std::string& name, const std::string& text) const;
    // The whole content of the file name in the directory ("" when missing).
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct ProcessResult {
    std::int32_t exitStatus = -1;   // the exit status, or -1 when killed by a signal
    std::string screen;             // standard output
    std::string errors;             // standard error output
};

// Runs the built program in directory with keyboard as its standard input.
// The run is killed after timeoutSeconds.
ProcessResult RunProgramBinary(const std::filesystem::path& directory, const std::string& keyboard,
                               std::int32_t timeoutSeconds = 60);

// The same with arguments on the program's command line.
ProcessResult RunProgramBinary(const std::filesystem::path& directory, const std::string& keyboard,
                               const std::vector<std::string>& arguments, std::int32_t timeoutSeconds = 60);

// The same run in this process: binds the console to strings, changes into
// directory for the run and back, and runs the program on a fresh run state.
ProcessResult RunInProcess(const std::filesystem::path& directory, const std::string& keyboard);

// Lines joined with CR LF after each, as the program writes records.
std::string Records(const std::vector<std::string>& lines);

// Splits text at CR LF into records; a trailing part without a line end is kept.
std::vector<std::string> SplitRecords(const std::string& text);

// text with the time of day in the time line replaced by "HH:MM:SS".
std::string MaskEndTime(const std::string& text);

}  // namespace testsupport
