// The files the options name: where each may go, checked before the first
// question, and all of them written whole after the run, all or nothing.
#include "files/report_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/output_journal.h"
#include "options/options.h"
#include "platform/platform.h"
#include "platform/scratch_name.h"
#include "platform/utf8_path.h"
#include "recordio/record_format.h"

namespace {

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
    std::string fileName;    // the name as given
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
        const fs::path link = Utf8Path(path);
        path = Utf8Path(target).is_absolute() ? target : Utf8String(link.parent_path() / Utf8Path(target));
    }
    return true;
}

ReportTarget FindTarget(const std::string& fileName) {
    ReportTarget target;
    target.fileName = fileName;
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
        target.cause = CauseWords(osError, Utf8String(Utf8Path(fileName).parent_path()));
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
    const std::filesystem::path path = Utf8Path(target.path);
    target.finalName = Utf8String(path.filename());
    target.directory = path.parent_path().empty() ? "." : Utf8String(path.parent_path());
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

// The targets CheckOutputFiles found, so that WriteReportFiles follows no name
// a second time.
std::vector<ReportTarget>& CheckedTargets() {
    static std::vector<ReportTarget> targets;
    return targets;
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

// The lock beside a file: ".cclink-", its name and ".lock", or, for a name
// too long for that, its name's hash in place of the name.
std::string LockNameBeside(const std::string& finalName) {
    constexpr std::size_t MAX_NAME = 255;
    std::string name = std::string(SCRATCH_PREFIX) + finalName + ".lock";
    if (name.size() <= MAX_NAME) return name;
    std::uint64_t hash = 14695981039346656037ull;   // FNV-1a
    for (const unsigned char c : finalName) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(SCRATCH_PREFIX) + hex + ".lock";
}

// Takes the lock beside the first file replaced, held until the program ends,
// so that a second run writing the same set is refused before it touches any.
void LockOutputSet(const std::vector<ReportTarget>& targets, const std::vector<AskedReport>& asked) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].way != TargetWay::Replace) continue;
        ScratchFile in;
        std::int32_t osError = 0;
        if (!OpenScratchDirectory(targets[i].directory, in, osError)) {
            CannotWrite(asked[i].fileName, CauseWords(osError, targets[i].directory), UNCREATABLE_EXIT_STATUS);
        }
        const int fd = OpenNameForUpdate(in, LockNameBeside(targets[i].finalName), osError);
        DiscardScratchFile(in);
        if (fd < 0) CannotWrite(asked[i].fileName, CauseWords(osError, targets[i].directory), UNCREATABLE_EXIT_STATUS);
        // A file system that keeps no locks cannot keep two runs apart; the
        // run goes on as the listing's lock does there.
        if (LockExclusively(fd) == LockResult::HeldElsewhere) {
            // In the words of the command read ("cclink link: ...").
            const std::string words = CannotWriteWords("");
            WriteErrorLine(words.substr(0, words.find(": cannot write")) + ": another run is writing " +
                           FullPathName(asked[i].fileName));
            throw RunEnd{UNCREATABLE_EXIT_STATUS};
        }
        return;
    }
}

// A report file on its way: its target and, for a replacement, its scratch
// file and its directory's journal.
struct PendingReport {
    const ReportFile* file = nullptr;
    ReportTarget target;
    ScratchFile scratch;
    std::size_t journal = 0;
};

struct PendingSet {
    std::vector<PendingReport> reports;
    std::vector<DirectoryJournal> journals;
};

void DiscardAll(PendingSet& set) {
    for (PendingReport& report : set.reports) DiscardScratchFile(report.scratch);
    for (DirectoryJournal& journal : set.journals) EndJournal(journal);
}

// Ends the program after a failure with one of the files before any rename:
// no file is renamed and every scratch file goes.
[[noreturn]] void FailAll(PendingSet& set, const PendingReport& failed, const std::string& cause) {
    DiscardAll(set);
    UnblockStopSignals();
    CannotWrite(failed.file->fileName, cause, FAILURE_EXIT_STATUS);
}

// Writes the report's bytes into its complete, synchronised scratch file.
bool PrepareScratch(PendingReport& report, const DirectoryJournal& journal, std::int32_t& osError) {
    ReportTarget& target = report.target;
    std::memcpy(report.scratch.stem, journal.file.stem, MAX_SCRATCH_NAME);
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

// The journal of the directory a replacement goes to, begun when it is the
// first of its directory.
bool JournalFor(PendingSet& set, PendingReport& report, std::int32_t& osError) {
    for (std::size_t j = 0; j < set.journals.size(); ++j) {
        if (set.journals[j].directory == report.target.directory) {
            report.journal = j;
            return true;
        }
    }
    set.journals.emplace_back();
    report.journal = set.journals.size() - 1;
    if (BeginJournal(report.target.directory, set.journals.back(), osError)) return true;
    set.journals.pop_back();
    return false;
}

// Names every scratch file, keeps every old file under a second name and
// commits each directory's journal: from here the set can be completed by a
// later run whatever happens to this one.
void CommitSet(PendingSet& set) {
    std::int32_t osError = 0;
    for (PendingReport& report : set.reports) {
        if (report.target.way != TargetWay::Replace) continue;
        DirectoryJournal& journal = set.journals[report.journal];
        JournalEntry entry;
        entry.finalName = report.target.finalName;
        if (!NameScratchFile(report.scratch, osError)) FailAll(set, report, CauseWords(osError, journal.directory));
        entry.scratch = report.scratch.name;
        if (report.target.existing.kind == FileKind::Regular &&
            !KeepOldFile(journal, entry.finalName, entry.backup, osError)) {
            FailAll(set, report, CauseWords(osError, journal.directory));
        }
        journal.entries.push_back(entry);
    }
    for (DirectoryJournal& journal : set.journals) {
        if (!CommitJournal(journal, osError)) FailAll(set, set.reports.front(), CauseWords(osError, journal.directory));
    }
}

// After a rename refused late: every file already renamed is put back as it
// was, and the program ends with the failure line. A journal whose undo could
// not be finished stays for the next run in its directory to finish.
[[noreturn]] void UndoSet(PendingSet& set, const PendingReport& failed, const std::string& cause) {
    std::vector<std::size_t> renamed(set.journals.size(), 0);
    for (const PendingReport& report : set.reports) {
        if (&report == &failed) break;
        if (report.target.way == TargetWay::Replace) ++renamed[report.journal];
    }
    for (std::size_t j = 0; j < set.journals.size(); ++j) {
        MarkJournalUndoing(set.journals[j]);
        if (!UndoRenames(set.journals[j], renamed[j])) LeaveJournal(set.journals[j]);
    }
    FailAll(set, failed, cause);
}

}  // namespace

void CheckReportFiles(const ProgramOptions& options) { CheckOutputFiles(AskedReports(options), OutputOwner{}); }

void CheckOutputFiles(const std::vector<AskedReport>& asked, const OutputOwner& owner) {
    if (asked.empty()) return;
    InstallStopHandlers();
    std::vector<ReportTarget>& targets = CheckedTargets();
    targets.clear();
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
            if (ScratchPossible(target, target.cause) && target.existing.kind == FileKind::Regular &&
                !MayReplace(target.path, target.directory, osError)) {
                target.cause = "it cannot be replaced (" + CauseWords(osError, "") + ")";
            }
        } else if (target.cause.empty() && target.way == TargetWay::InPlace && !MayWrite(target.path, osError)) {
            target.cause = CauseWords(osError, "");
        }
        if (!target.cause.empty()) CannotWrite(asked[i].fileName, target.cause, UNCREATABLE_EXIT_STATUS);
        if (target.way == TargetWay::Replace) {
            reserved.push_back(asked[i].fileName);
            reserved.push_back(target.path);
        }
    }
    if (owner.lockBesideFirst) LockOutputSet(targets, asked);
    // What a run that ended in the middle of its renames left is completed
    // before this run writes beside it.
    std::vector<std::string> directories;
    for (const ReportTarget& target : targets) {
        if (target.way != TargetWay::Replace) continue;
        if (std::find(directories.begin(), directories.end(), target.directory) != directories.end()) continue;
        directories.push_back(target.directory);
        RecoverDirectory(target.directory);
    }
    ReserveFiles(reserved);
    HoldExclusiveLocks();
}

void WriteReportFiles(const std::vector<ReportFile>& files) {
    PendingSet set;
    set.reports.resize(files.size());
    const std::vector<ReportTarget>& checked = CheckedTargets();
    for (std::size_t i = 0; i < files.size(); ++i) {
        set.reports[i].file = &files[i];
        const auto known = std::find_if(checked.begin(), checked.end(),
                                        [&](const ReportTarget& target) { return target.fileName == files[i].fileName; });
        set.reports[i].target = known != checked.end() ? *known : FindTarget(files[i].fileName);
    }
    for (const PendingReport& report : set.reports) {
        const ReportTarget& target = report.target;
        if (target.refusal != Refusal::None) FailAll(set, report, "it is now " + RefusalWords(target.refusal));
        if (!target.cause.empty()) FailAll(set, report, target.cause);
    }
    std::int32_t osError = 0;
    // Every replacement complete on the device, under its directory's journal.
    for (PendingReport& report : set.reports) {
        if (report.target.way != TargetWay::Replace) continue;
        if (!JournalFor(set, report, osError) || !PrepareScratch(report, set.journals[report.journal], osError)) {
            FailAll(set, report, CauseWords(osError, report.target.directory));
        }
    }
    // A pipe or a device takes its bytes before anything is renamed, so that a
    // reader that has gone leaves the replaced files as they were.
    for (PendingReport& report : set.reports) {
        if (report.target.way == TargetWay::Replace) continue;
        if (!WriteInPlace(report, osError)) FailAll(set, report, CauseWords(osError, ""));
    }
    // A stop signal waits until every file is renamed: the set is all new or
    // all as it was.
    BlockStopSignals();
    CommitSet(set);
    for (PendingReport& report : set.reports) {
        if (report.target.way != TargetWay::Replace) continue;
        if (!RenameScratchFile(report.scratch, report.target.finalName, osError)) {
            UndoSet(set, report, CauseWords(osError, report.target.directory));
        }
    }
    DiscardAll(set);
    UnblockStopSignals();
}

void RecoverOutputDirectory(const std::string& directory) { RecoverDirectory(directory); }
