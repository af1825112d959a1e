// The files the options name: where each may go, checked before the first
// question, and all of them written whole after the run, all or nothing.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "options/options.h"
#include "platform/platform.h"
#include "recordio/record_format.h"

namespace {

// The test hook that holds the program after the report files are complete and
// named, just before they are renamed into place: a test starts a second run in
// that window. The variable holds the path of a file that the program creates
// and then waits on until the test removes it (at most a minute). The name is
// internal on purpose; nothing but the tests sets it.
constexpr const char* HOLD_BEFORE_RENAMES_VARIABLE = "CCLINK_INTERNAL_TEST_HOLD_BEFORE_RENAMES";
// How long the test hook waits for its file to go.
constexpr std::int32_t MAX_HOLD_SECONDS = 60;

// Symbolic links followed from a report's name before it counts as a loop.
constexpr std::int32_t MAX_LINKS_FOLLOWED = 40;

// How a report file gets its bytes.
enum class TargetWay {
    Replace,      // a regular file, or none yet: a scratch file renamed over it
    InPlace,      // a device, a FIFO or a socket: opened and written into
    Descriptor,   // /dev/stdout, /dev/stderr, /dev/fd/N: written into descriptor N
};

// Why a name cannot be a report file at all (a usage error before the run).
enum class Refusal { None, Directory, BlockDevice, StandardInput, StandardOutput, StandardError };

struct ReportTarget {
    TargetWay way = TargetWay::Replace;
    std::string path;        // the file written: for Replace with the links followed
    std::string directory;   // Replace: the directory of path
    std::string finalName;   // Replace: the name of path in its directory
    int descriptor = -1;     // Descriptor
    FileIdentity existing;   // the file now there (FileKind::Missing: none)
    Refusal refusal = Refusal::None;
    std::string cause;       // why it cannot be written, when it cannot
};

std::string RefusalWords(Refusal refusal) {
    switch (refusal) {
    case Refusal::Directory:
        return "a directory";
    case Refusal::BlockDevice:
        return "a block device";
    case Refusal::StandardInput:
        return "the file of the standard input";
    case Refusal::StandardOutput:
        return "the file of the standard output";
    case Refusal::StandardError:
        return "the file of the standard error output";
    case Refusal::None:
        break;
    }
    return "";
}

// The cause of a refusal by the operating system, in words; directory is the
// directory the file is to go in.
std::string CauseWords(std::int32_t osError, const std::string& directory) {
    if (osError == QUOTA_EXCEEDED_ERROR) osError = ENOSPC;
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
        if (directory.empty()) return "it does not exist";
        return "the directory " + FullPathName(directory) + " does not exist";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOSPC:
        return "no space left on the device";
    case EROFS:
        return "the file system is read-only";
    case ENAMETOOLONG:
        return "the name is too long";
    case ELOOP:
        return "too many symbolic links";
    case EPIPE:
        return "the reader of the pipe has gone";
    case EBADF:
        return "the descriptor is not open for writing";
    default: {
        std::string words = std::strerror(osError);
        if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
        return words;
    }
    }
}

// A regular file that a console stream writes into or reads from.
Refusal StandardStreamRefusal(const FileIdentity& existing) {
    constexpr Refusal STREAMS[] = {Refusal::StandardInput, Refusal::StandardOutput, Refusal::StandardError};
    if (existing.kind != FileKind::Regular) return Refusal::None;
    for (int stream = 0; stream <= 2; ++stream) {
        if (IsSameFile(OpenFileIdentity(stream), existing)) return STREAMS[stream];
    }
    return Refusal::None;
}

Refusal KindRefusal(const FileIdentity& existing) {
    if (existing.kind == FileKind::Directory) return Refusal::Directory;
    if (existing.kind == FileKind::BlockDevice) return Refusal::BlockDevice;
    return StandardStreamRefusal(existing);
}

// The name with the symbolic links of its last part followed: the file that a
// replacement replaces, leaving the links as they are.
bool FollowLinks(const std::string& fileName, std::string& path) {
    namespace fs = std::filesystem;
    path = fileName;
    std::string target;
    for (std::int32_t followed = 0; ReadSymbolicLink(path, target); ++followed) {
        if (followed == MAX_LINKS_FOLLOWED) return false;
        const fs::path link(path);
        path = fs::path(target).is_absolute() ? target : (link.parent_path() / target).string();
    }
    return true;
}

ReportTarget FindTarget(const std::string& fileName) {
    ReportTarget target;
    target.path = fileName;
    std::int32_t osError = 0;
    if (DescriptorNamed(fileName, target.descriptor)) {
        target.way = TargetWay::Descriptor;
        if (!LookUpDescriptor(target.descriptor, target.existing, osError) ||
            !DescriptorWritable(target.descriptor, osError)) {
            target.cause = CauseWords(osError, "");
        }
        target.refusal = KindRefusal(target.existing);
        return target;
    }
    if (!LookUpFile(fileName, target.existing, osError)) {
        target.cause = CauseWords(osError, std::filesystem::path(fileName).parent_path().string());
        return target;
    }
    target.refusal = KindRefusal(target.existing);
    if (target.existing.kind != FileKind::Regular && target.existing.kind != FileKind::Missing) {
        target.way = TargetWay::InPlace;
        return target;
    }
    if (!FollowLinks(fileName, target.path)) {
        target.cause = CauseWords(ELOOP, "");
        return target;
    }
    const std::filesystem::path path(target.path);
    target.finalName = path.filename().string();
    target.directory = path.parent_path().empty() ? "." : path.parent_path().string();
    if (target.finalName.empty() || target.finalName == "." || target.finalName == "..") {
        target.refusal = Refusal::Directory;
        return target;
    }
    FileIdentity directory;
    if (target.existing.kind == FileKind::Missing &&
        (!LookUpFile(target.directory, directory, osError) || directory.kind != FileKind::Directory)) {
        target.cause = CauseWords(ENOENT, target.directory);
    }
    return target;
}

[[noreturn]] void CannotWrite(const std::string& fileName, const std::string& cause, std::int32_t exitStatus) {
    WriteErrorLine(CannotWriteWords(FullPathName(fileName)) + ": " + cause);
    throw RunEnd{exitStatus};
}

// Whether a scratch file can be made where the target is to go (Out: cause).
bool ScratchPossible(const ReportTarget& target, std::string& cause) {
    ScratchFile scratch;
    std::int32_t osError = 0;
    const bool possible = OpenScratchDirectory(target.directory, scratch, osError) &&
                          CreateScratchFile(scratch, 0600, osError);
    DiscardScratchFile(scratch);
    if (!possible) cause = CauseWords(osError, target.directory);
    return possible;
}

// A report file on its way: its target and, for a replacement, its scratch file.
struct PendingReport {
    const ReportFile* file = nullptr;
    ReportTarget target;
    ScratchFile scratch;
};

void DiscardAll(std::vector<PendingReport>& pending) {
    for (PendingReport& report : pending) DiscardScratchFile(report.scratch);
}

// Ends the program after a failure with one of the files: no report is renamed
// and every scratch file goes.
[[noreturn]] void FailAll(std::vector<PendingReport>& pending, const PendingReport& failed, const std::string& cause) {
    DiscardAll(pending);
    UnblockStopSignals();
    CannotWrite(failed.file->fileName, cause, FAILURE_EXIT_STATUS);
}

// Writes the report's bytes into its complete, synchronised scratch file.
bool PrepareScratch(PendingReport& report, std::int32_t& osError) {
    ReportTarget& target = report.target;
    if (!OpenScratchDirectory(target.directory, report.scratch, osError) ||
        !CreateScratchFile(report.scratch, 0666, osError)) {
        return false;
    }
    if (target.existing.kind == FileKind::Regular) KeepOwnershipAndMode(report.scratch, target.path);
    return WriteAll(report.scratch.fd, report.file->bytes, osError) && FlushToDevice(report.scratch.fd, osError);
}

// Writes the report's bytes into the device, FIFO, socket or descriptor.
bool WriteInPlace(const PendingReport& report, std::int32_t& osError) {
    const ReportTarget& target = report.target;
    if (target.way == TargetWay::Descriptor) return WriteAll(target.descriptor, report.file->bytes, osError);
    const int fd = OpenInPlace(target.path, target.existing.kind, osError);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, report.file->bytes, osError);
    std::int32_t ignored = 0;
    CloseFile(fd, ignored);
    return written;
}

// The test hook: when the environment variable named holds a path, creates
// that file and waits until it is removed (at most MAX_HOLD_SECONDS).
void HoldWhileFileExists(const char* environmentVariable) {
    const char* path = std::getenv(environmentVariable);
    if (path == nullptr || *path == '\0') return;
    std::int32_t ignored = 0;
    const int fd = OpenForUpdate(path, ignored);
    if (fd < 0) return;
    CloseFile(fd, ignored);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(MAX_HOLD_SECONDS);
    while (NamedFileIdentity(path).kind != FileKind::Missing && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void CheckReportFiles(const ProgramOptions& options) { CheckOutputFiles(AskedReports(options)); }

void CheckOutputFiles(const std::vector<AskedReport>& asked) {
    if (asked.empty()) return;
    InstallStopHandlers();
    std::vector<ReportTarget> targets;
    for (const AskedReport& report : asked) {
        targets.push_back(FindTarget(report.fileName));
        if (targets.back().refusal != Refusal::None) {
            // A name no option gave (a link file's output) is a file that cannot be created.
            const std::string words = RefusalWords(targets.back().refusal);
            if (report.option.empty()) CannotWrite(report.fileName, "it is " + words, UNCREATABLE_EXIT_STATUS);
            UsageError("option '" + std::string(report.option) + "' names " + words);
        }
    }
    std::vector<std::string> reserved;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        ReportTarget& target = targets[i];
        std::int32_t osError = 0;
        if (target.cause.empty() && target.way == TargetWay::Replace) {
            ScratchPossible(target, target.cause);
        } else if (target.cause.empty() && target.way == TargetWay::InPlace && !MayWrite(target.path, osError)) {
            target.cause = CauseWords(osError, "");
        }
        if (!target.cause.empty()) CannotWrite(asked[i].fileName, target.cause, UNCREATABLE_EXIT_STATUS);
        if (target.way == TargetWay::Replace) {
            reserved.push_back(asked[i].fileName);
            reserved.push_back(target.path);
        }
    }
    ReserveFiles(reserved);
    HoldExclusiveLocks();
}

void WriteReportFiles(const std::vector<ReportFile>& files) {
    std::vector<PendingReport> pending(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        pending[i].file = &files[i];
        pending[i].target = FindTarget(files[i].fileName);
    }
    for (const PendingReport& report : pending) {
        const ReportTarget& target = report.target;
        if (target.refusal != Refusal::None) FailAll(pending, report, "it is now " + RefusalWords(target.refusal));
        if (!target.cause.empty()) FailAll(pending, report, target.cause);
    }
    std::int32_t osError = 0;
    // Every replacement complete on the device, then named beside its final name.
    for (PendingReport& report : pending) {
        if (report.target.way != TargetWay::Replace) continue;
        if (!PrepareScratch(report, osError)) FailAll(pending, report, CauseWords(osError, report.target.directory));
    }
    for (PendingReport& report : pending) {
        if (report.target.way != TargetWay::Replace) continue;
        if (!NameScratchFile(report.scratch, osError)) {
            FailAll(pending, report, CauseWords(osError, report.target.directory));
        }
    }
    // A pipe or a device takes its bytes before anything is renamed, so that a
    // reader that has gone leaves the replaced files as they were.
    for (PendingReport& report : pending) {
        if (report.target.way == TargetWay::Replace) continue;
        if (!WriteInPlace(report, osError)) FailAll(pending, report, CauseWords(osError, ""));
    }
    HoldWhileFileExists(HOLD_BEFORE_RENAMES_VARIABLE);
    // A stop signal waits until every file is renamed: the set is all new or
    // all as it was.
    BlockStopSignals();
    for (PendingReport& report : pending) {
        if (report.target.way != TargetWay::Replace) continue;
        if (!RenameScratchFile(report.scratch, report.target.finalName, osError)) {
            FailAll(pending, report, CauseWords(osError, report.target.directory));
        }
        SyncDirectory(report.scratch);
    }
    DiscardAll(pending);
    UnblockStopSignals();
}
