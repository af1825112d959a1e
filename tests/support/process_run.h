// Helpers for tests of whole runs: a scratch directory, file contents, and the
// real program run there with scripted keyboard input, or a run in-process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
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
    std::string descriptor3Text;    // what a collected descriptor 3 received
    std::string fifoText;           // what the reader of a FIFO or socket received
};

// How the program's standard streams are connected. By default the keyboard is
// the scripted text, and the screen and the error output go to files beside the
// run's directory, read back into the ProcessResult.
struct ProcessSetup {
    std::string keyboard = {};
    // Instead of the scripted text: the standard input from this file (a name
    // relative to the run's directory, or a device), closed, or a pipe that the
    // test writes through FeedKeyboard and that ends with FinishProgramBinary.
    std::string keyboardFile = {};
    bool keyboardClosed = false;
    bool keyboardPiped = false;
    // Instead of the screen file: the standard output into this file of the
    // run's directory (cut off first, as a shell does), or closed.
    std::string screenFile = {};
    bool screenClosed = false;
    bool errorsClosed = false;   // the standard error output closed
    // Text that the program can read on descriptor 3, a pipe that ends after it
    // and whose writing end the program does not hold ("/dev/fd/3").
    bool descriptor3Piped = false;
    std::string descriptor3Text = {};
    // A FIFO of this name made in the run's directory, to which another process
    // writes fifoText as soon as the program opens it for reading, then ends.
    std::string fifoName = {};
    std::string fifoText = {};
    // The run is killed after this time and counts as killed (exit status -1).
    std::int32_t timeoutSeconds = 60;
    // The program's command line after its name.
    std::vector<std::string> arguments = {};
    // Instead of the error file: the standard error output into this file of
    // the run's directory (cut off first, as a shell does), read back as errors.
    std::string errorsFile = {};
    // Instead of the screen file: a pipe read by another process, whose text is
    // the screen; with screenReadLimit at 0 or more that process stops after so
    // many bytes and closes its end, as `| head -c N` does.
    bool screenPiped = false;
    std::int32_t screenReadLimit = -1;
    // Descriptor 3 the writing end of a pipe that another process reads whole
    // (ProcessResult::descriptor3Text).
    bool descriptor3Collected = false;
    // A FIFO of this name in the run's directory (made when missing), read whole
    // by another process once the program opens it for writing
    // (ProcessResult::fifoText).
    std::string fifoReaderName = {};
    // The same for a socket of this name, made here and listened on: the
    // process accepts one connection and reads it whole.
    std::string socketReaderName = {};
    // Variables added to the program's environment, as "NAME=value".
    std::vector<std::string> environment = {};
    // The program runs as this user and group (a superuser's test only); -1:
    // as the test.
    std::int32_t runAsUser = -1;
    // The program is traced by this process (PTRACE_TRACEME) and stops at its
    // start; the test drives it with ptrace before FinishProgramBinary.
    bool traced = false;
};

// A run of the built program that has started and not yet been waited for.
struct RunningProgram {
    int processId = -1;
    int keyboardPipe = -1;   // the writing end of a piped keyboard
    int fifoWriterId = -1;   // the process that writes the FIFO
    int screenReaderId = -1;        // the processes that read a piped screen,
    int descriptor3ReaderId = -1;   // a collected descriptor 3
    int fifoReaderId = -1;          // and a FIFO or socket of the run, into their files
    std::filesystem::path fifoReaderPath;   // the FIFO or socket that fifoReaderId reads
    bool fifoReaderListens = false;         // it is a socket
    std::filesystem::path descriptor3File;
    std::filesystem::path fifoFile;
    std::filesystem::path screenFile;
    std::filesystem::path errorFile;
    std::unique_ptr<ScratchDirectory> console;   // holds the console files
    std::chrono::steady_clock::time_point deadline;
};

// Starts the built program in directory under setup.
RunningProgram StartProgramBinary(const std::filesystem::path& directory, const ProcessSetup& setup);

// Writes text to the piped keyboard of run.
void FeedKeyboard(RunningProgram& run, const std::string& text);

// Waits until the screen of run holds text, or the run ends, or its deadline
// passes; returns whether the screen holds text.
bool AwaitScreen(const RunningProgram& run, const std::string& text);

// Waits until the reader of a piped screen with a read limit has ended.
void AwaitScreenReader(RunningProgram& run);

// Ends the piped keyboard of run, waits for the program (killing it at its
// deadline) and collects its console.
ProcessResult FinishProgramBinary(RunningProgram& run);

// Runs the built program in directory under setup, or with keyboard as its
// standard input; the run is killed after timeoutSeconds.
ProcessResult RunProgramBinary(const std::filesystem::path& directory, const ProcessSetup& setup);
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
