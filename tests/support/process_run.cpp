#include "support/process_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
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

namespace {

// In the child: connects descriptor stream to file opened with flags, or closes
// it when file is empty. Returns false when the file cannot be opened.
bool ConnectStream(int stream, const std::filesystem::path& file, int flags) {
    if (file.empty()) return close(stream) == 0 || errno == EBADF;
    const int fd = open(file.c_str(), flags, 0644);
    if (fd < 0) return false;
    if (fd != stream) {
        if (dup2(fd, stream) < 0) return false;
        close(fd);
    }
    return true;
}

// Starts a process that waits until the FIFO at path has a reader, writes text
// to it and ends; it gives up at deadline.
pid_t StartFifoWriter(const std::filesystem::path& path, const std::string& text,
                      std::chrono::steady_clock::time_point deadline) {
    const pid_t writer = fork();
    if (writer < 0) throw std::runtime_error("fork failed");
    if (writer != 0) return writer;
    int fd = -1;
    // Without a reader a non-blocking open for writing is refused with ENXIO.
    while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) _exit(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fcntl(fd, F_SETFL, 0);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    _exit(written ? 0 : 1);
}

// Starts a process that reads from descriptor fd (from the connection it
// accepts when fd is a listening socket, from the file at path when fd is -1,
// once it can be opened) until its end, or limit bytes when limit is 0 or more,
// into the file output; it then closes its end and ends.
pid_t StartCollector(int fd, const std::filesystem::path& path, std::int32_t limit,
                     const std::filesystem::path& output, bool listening = false) {
    const pid_t reader = fork();
    if (reader < 0) throw std::runtime_error("fork failed");
    if (reader != 0) return reader;
    // Holding another pipe's writing end (the keyboard's, say) would keep its
    // reader from ever seeing the end.
    for (int other = 3; other < 1024; ++other) {
        if (other != fd) close(other);
    }
    if (fd < 0) fd = open(path.c_str(), O_RDONLY);
    if (listening) fd = accept(fd, nullptr, nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || out < 0) _exit(1);
    char buffer[4096];
    std::int64_t left = limit < 0 ? INT64_MAX : limit;
    while (left > 0) {
        const ssize_t got = read(fd, buffer, static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof buffer)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (write(out, buffer, static_cast<std::size_t>(got)) != got) _exit(1);
        left -= got;
    }
    close(fd);
    _exit(0);
}

void AwaitProcess(int& processId) {
    if (processId <= 0) return;
    waitpid(processId, nullptr, 0);
    processId = -1;
}

// Waits for the process until deadline, then kills it.
void AwaitProcessUntil(int& processId, std::chrono::steady_clock::time_point deadline) {
    while (processId > 0 && waitpid(processId, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(processId, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AwaitProcess(processId);
}

// Subtle: a collector still waiting for the program to open its FIFO (or to
// connect to its socket) is given an empty writer and so ends having read
// nothing; one that is reading what the program wrote is not disturbed. Killing
// it instead could cut off what it was about to save.
void ReleaseReader(const std::filesystem::path& path, bool listening) {
    if (!listening) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    const int ignored = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    (void)ignored;
    close(fd);
}

}  // namespace

RunningProgram StartProgramBinary(const std::filesystem::path& directory, const ProcessSetup& setup) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CCLINK_BINARY));
    for (const std::string& argument : setup.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The console files live beside the run's directory so they never show up
    // among the files the run wrote.
    RunningProgram run;
    run.console = std::make_unique<ScratchDirectory>();
    run.screenFile = *run.console / "screen";
    run.errorFile = *run.console / "errors";
    std::filesystem::path keyboardFile = *run.console / "keyboard";
    run.console->Write("keyboard", setup.keyboard);
    if (!setup.keyboardFile.empty()) keyboardFile = directory / setup.keyboardFile;
    if (setup.keyboardClosed) keyboardFile.clear();
    std::filesystem::path screenFile = run.screenFile;
    if (!setup.screenFile.empty()) screenFile = directory / setup.screenFile;
    if (setup.screenClosed) screenFile.clear();

    int keyboardPipe[2] = {-1, -1};
    int extraPipe[2] = {-1, -1};
    if (setup.keyboardPiped && pipe2(keyboardPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (setup.descriptor3Piped) {
        // Small enough to fit in the pipe, so it is written before the program starts.
        if (pipe2(extraPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const auto put = write(extraPipe[1], setup.descriptor3Text.data(), setup.descriptor3Text.size());
        close(extraPipe[1]);
        if (put != static_cast<ssize_t>(setup.descriptor3Text.size())) throw std::runtime_error("pipe write failed");
    }

    int screenPipe[2] = {-1, -1};
    int collectedPipe[2] = {-1, -1};
    if (setup.screenPiped) {
        if (pipe2(screenPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        run.screenReaderId = StartCollector(screenPipe[0], {}, setup.screenReadLimit, run.screenFile);
        close(screenPipe[0]);
    }
    if (setup.descriptor3Collected) {
        if (pipe2(collectedPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        run.descriptor3File = *run.console / "descriptor3";
        run.descriptor3ReaderId = StartCollector(collectedPipe[0], {}, -1, run.descriptor3File);
        close(collectedPipe[0]);
    }
    if (!setup.fifoReaderName.empty()) {
        const auto fifo = directory / setup.fifoReaderName;
        if (!std::filesystem::is_fifo(fifo) && mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        run.fifoFile = *run.console / "fifo";
        run.fifoReaderId = StartCollector(-1, directory / setup.fifoReaderName, -1, run.fifoFile);
        run.fifoReaderPath = fifo;
    }
    if (!setup.socketReaderName.empty()) {
        const std::string socketPath = (directory / setup.socketReaderName).string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0) {
            throw std::runtime_error("socket failed");
        }
        run.fifoFile = *run.console / "socket";
        run.fifoReaderId = StartCollector(listener, {}, -1, run.fifoFile, true);
        run.fifoReaderPath = socketPath;
        run.fifoReaderListens = true;
        close(listener);
    }
    if (!setup.errorsFile.empty()) run.errorFile = directory / setup.errorsFile;

    run.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.timeoutSeconds);
    if (!setup.fifoName.empty()) {
        if (mkfifo((directory / setup.fifoName).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
        run.fifoWriterId = StartFifoWriter(directory / setup.fifoName, setup.fifoText, run.deadline);
    }
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const bool keyboard = setup.keyboardPiped ? dup2(keyboardPipe[0], 0) == 0
                                                  : ConnectStream(0, keyboardFile, O_RDONLY);
        const bool screen = setup.screenPiped ? dup2(screenPipe[1], 1) == 1
                                              : ConnectStream(1, screenFile, O_WRONLY | O_CREAT | O_TRUNC);
        const bool errors =
            ConnectStream(2, setup.errorsClosed ? std::filesystem::path() : run.errorFile, O_WRONLY | O_CREAT | O_TRUNC);
        // dup2 onto itself would leave the descriptor to be closed at exec.
        const int extraEnd = setup.descriptor3Piped ? extraPipe[0] : collectedPipe[1];
        const bool extra = (!setup.descriptor3Piped && !setup.descriptor3Collected) ||
                           (extraEnd == 3 ? fcntl(3, F_SETFD, 0) == 0 : dup2(extraEnd, 3) == 3);
        // The program starts with the signals as a shell leaves them, whatever
        // this test process did with its own.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const std::string& variable : setup.environment) putenv(const_cast<char*>(variable.c_str()));
        if (!keyboard || !screen || !errors || !extra || chdir(directory.c_str()) != 0) _exit(127);
        if (setup.runAsUser >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(setup.runAsUser)) != 0 ||
                                     setuid(static_cast<uid_t>(setup.runAsUser)) != 0)) {
            _exit(125);
        }
        if (setup.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        execv(CCLINK_BINARY, argv.data());
        _exit(127);
    }
    if (setup.keyboardPiped) {
        close(keyboardPipe[0]);
        run.keyboardPipe = keyboardPipe[1];
    }
    if (setup.descriptor3Piped) close(extraPipe[0]);
    if (setup.screenPiped) close(screenPipe[1]);
    if (setup.descriptor3Collected) close(collectedPipe[1]);
    run.processId = child;
    return run;
}

void FeedKeyboard(RunningProgram& run, const std::string& text) {
    // A run that has ended without reading its keyboard makes the write fail
    // instead of ending the test process.
    signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(run.keyboardPipe, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw std::runtime_error("keyboard write failed");
        done += static_cast<std::size_t>(put);
    }
}

bool AwaitScreen(const RunningProgram& run, const std::string& text) {
    while (std::chrono::steady_clock::now() < run.deadline) {
        if (ReadWhole(run.screenFile).find(text) != std::string::npos) return true;
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(run.processId), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == run.processId) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ReadWhole(run.screenFile).find(text) != std::string::npos;
}

ProcessResult FinishProgramBinary(RunningProgram& run) {
    if (run.keyboardPipe >= 0) close(run.keyboardPipe);
    run.keyboardPipe = -1;
    int status = 0;
    while (true) {
        pid_t done = waitpid(run.processId, &status, WNOHANG);
        if (done == run.processId) break;
        if (std::chrono::steady_clock::now() > run.deadline) {
            kill(run.processId, SIGKILL);
            waitpid(run.processId, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (run.fifoWriterId > 0) {
        kill(run.fifoWriterId, SIGKILL);
        waitpid(run.fifoWriterId, nullptr, 0);
        run.fifoWriterId = -1;
    }
    // A FIFO or socket that the program never opened has a reader waiting for ever.
    if (run.fifoReaderId > 0) ReleaseReader(run.fifoReaderPath, run.fifoReaderListens);
    AwaitProcessUntil(run.fifoReaderId, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    AwaitProcess(run.screenReaderId);
    AwaitProcess(run.descriptor3ReaderId);
    ProcessResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.screen = ReadWhole(run.screenFile);
    result.errors = ReadWhole(run.errorFile);
    if (!run.descriptor3File.empty()) result.descriptor3Text = ReadWhole(run.descriptor3File);
    if (!run.fifoFile.empty()) result.fifoText = ReadWhole(run.fifoFile);
    return result;
}

void AwaitScreenReader(RunningProgram& run) { AwaitProcess(run.screenReaderId); }

ProcessResult RunProgramBinary(const std::filesystem::path& directory, const ProcessSetup& setup) {
    RunningProgram run = StartProgramBinary(directory, setup);
    return FinishProgramBinary(run);
}

ProcessResult RunProgramBinary(const std::filesystem::path& directory, const std::string& keyboard,
                               std::int32_t timeoutSeconds) {
    return RunProgramBinary(directory, ProcessSetup{.keyboard = keyboard, .timeoutSeconds = timeoutSeconds});
}

ProcessResult RunProgramBinary(const std::filesystem::path& directory, const std::string& keyboard,
                               const std::vector<std::string>& arguments, std::int32_t timeoutSeconds) {
    return RunProgramBinary(directory,
                            ProcessSetup{.keyboard = keyboard, .timeoutSeconds = timeoutSeconds, .arguments = arguments});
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
