// The ptrace side of RunStoppedAtCall: every system call's entry and exit
// seen, the names of renames and creations read from the program's memory.
#include "support/traced_call.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace testsupport {

namespace {

// The string at address in the traced program (at most 4096 bytes).
std::string ReadString(int processId, unsigned long long address) {
    // The address is used as the offset into /proc/<pid>/mem, which shows the memory of the
    // stopped program to its tracer.
    const std::string memory = "/proc/" + std::to_string(processId) + "/mem";
    const int fd = open(memory.c_str(), O_RDONLY);
    if (fd < 0) return "";
    char buffer[4096] = {};
    // One byte less than the zeroed buffer is read, so the text stays terminated; a longer string
    // is cut at 4095 bytes.
    const ssize_t got = pread(fd, buffer, sizeof buffer - 1, static_cast<off_t>(address));
    close(fd);
    // An unreadable address gives "", which lacks the ".cclink-" prefix, so the call is not
    // counted.
    if (got <= 0) return "";
    return std::string(buffer);
}

// "/run/.cclink-7" gives ".cclink-7"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#if defined(__x86_64__)
// Valid only at a call's entry: orig_rax holds the call number, and rdi, rsi, rdx and r10 the
// first four arguments.
bool IsCall(int processId, const user_regs_struct& registers, TracedCall call) {
    const auto number = static_cast<long>(registers.orig_rax);
    if (call == TracedCall::ScratchRename) {
        if (number != SYS_renameat && number != SYS_renameat2) return false;
        // The second argument of a rename is the old path, so the scratch name is matched as the
        // source.
        return BaseName(ReadString(processId, registers.rsi)).rfind(".cclink-", 0) == 0;
    }
    if (call == TracedCall::ScratchNaming) {
        if (number != SYS_linkat) return false;
        // The new name of linkat is its fourth argument, hence r10; the old path says nothing
        // about a nameless file.
        return BaseName(ReadString(processId, registers.r10)).rfind(".cclink-", 0) == 0;
    }
    // The flags are the third argument; without O_CREAT it is an opening of an existing journal
    // and does not count.
    if (number != SYS_openat || (registers.rdx & O_CREAT) == 0) return false;
    const std::string name = BaseName(ReadString(processId, registers.rsi));
    // The size test keeps size() - 8 from wrapping: ".cclink-7.journal" has 17 characters, and the
    // last 8 are ".journal".
    return name.rfind(".cclink-", 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == ".journal";
}
#endif

}  // namespace

ProcessResult RunStoppedAtCall(const std::filesystem::path& directory, ProcessSetup setup, TracedCall call,
                               int count, AtCall at, const std::function<void(int)>& whileStopped, bool& reached) {
    reached = false;
#if defined(__x86_64__)
    setup.traced = true;
    RunningProgram run = StartProgramBinary(directory, setup);
    int status = 0;
    // The first wait takes the stop at the program's start. If it ended instead, reached stays
    // false.
    if (waitpid(run.processId, &status, 0) != run.processId || !WIFSTOPPED(status)) {
        return FinishProgramBinary(run);
    }
    // TRACESYSGOOD marks system call stops with 0x80, which tells them from real SIGTRAPs;
    // EXITKILL ends the program if the test dies.
    ptrace(PTRACE_SETOPTIONS, run.processId, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // Entry and exit stops look alike, so entering alternates; signal stops skip the change
    // through continue.
    bool entering = true;
    bool failing = false;
    int seen = 0;
    int pass = 0;
    while (ptrace(PTRACE_SYSCALL, run.processId, nullptr, pass) == 0 &&
           waitpid(run.processId, &status, 0) == run.processId && WIFSTOPPED(status)) {
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // Other signals are handed on at the next resume, or the program would lose them; a
            // plain SIGTRAP is dropped.
            pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        user_regs_struct registers{};
        ptrace(PTRACE_GETREGS, run.processId, nullptr, &registers);
        if (!entering && failing) {
            // The kernel returns errors as negative numbers in rax, so the program sees -1 with
            // errno EPERM.
            registers.rax = static_cast<unsigned long long>(-EPERM);
            ptrace(PTRACE_SETREGS, run.processId, nullptr, &registers);
            ptrace(PTRACE_DETACH, run.processId, nullptr, nullptr);
            break;
        }
        // seen grows only at matching entries: with count 2 the first match runs on and the second
        // stops.
        if (entering && IsCall(run.processId, registers, call) && ++seen == count) {
            reached = true;
            whileStopped(run.processId);
            if (at == AtCall::Kill) {
                kill(run.processId, SIGKILL);
                break;
            }
            if (at == AtCall::Go) {
                ptrace(PTRACE_DETACH, run.processId, nullptr, nullptr);
                break;
            }
            // No call is made for a call number of -1; its exit returns EPERM.
            registers.orig_rax = static_cast<unsigned long long>(-1);
            ptrace(PTRACE_SETREGS, run.processId, nullptr, &registers);
            failing = true;
        }
        entering = !entering;
    }
    return FinishProgramBinary(run);
#else
    (void)call;
    (void)count;
    (void)at;
    (void)whileStopped;
    // The run is made untraced, and reached stays false to tell the caller so.
    return RunProgramBinary(directory, setup);
#endif
}

}  // namespace testsupport
