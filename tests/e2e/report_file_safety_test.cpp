// Where the report files may go, through the real program: devices, FIFOs,
// descriptors and links written through, never replaced; the standard
// streams' files and the run's own files refused; a full file system, a second
// run, a stop signal, a console that goes away and a kill in the middle of the
// listing leaving every file all new or all as it was, and no scratch file.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/process_run.h"
#include "support/traced_call.h"

using testsupport::AwaitScreenReader;
using testsupport::FeedKeyboard;
using testsupport::FinishProgramBinary;
using testsupport::MaskEndTime;
using testsupport::ProcessResult;
using testsupport::ProcessSetup;
using testsupport::RunningProgram;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;
using testsupport::StartProgramBinary;
using testsupport::AtCall;
using testsupport::RunStoppedAtCall;
using testsupport::TracedCall;

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t FAILURE_STATUS = 1;
constexpr std::int32_t USAGE_STATUS = 64;
constexpr std::int32_t KILLED = -1;
constexpr std::int32_t SIGTERM_STATUS = 128 + SIGTERM;

const std::string USAGE_TAIL =
    "; usage: cclink [--report FILE] [--json FILE] [--plot FILE] [--help] [--version] < ANSWERS\n"
    "Try 'cclink --help' for more information.\n";

// One entry of a directory as the test compares it: its type ('f' file, 'd'
// directory, 'l' symbolic link, 'p' FIFO, 'c' character or 'b' block device,
// 's' socket), permissions,
// owner and group, and a file's bytes or a link's target.
struct Entry {
    char type = 'f';
    std::uint32_t mode = 0644;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::string content;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.type << ' ' << std::oct << entry.mode << std::dec << ' ' << entry.owner << ':' << entry.group
         << " [" << entry.content.size() << " bytes] "
         << testing::PrintToString(entry.content.substr(0, 120));
}

using Listing = std::map<std::string, Entry>;

// Every entry below directory; the listing's time of day masked.
Listing ListDirectory(const fs::path& directory) {
    Listing listing;
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        struct stat facts {};
        lstat(item.path().c_str(), &facts);
        Entry entry;
        entry.mode = facts.st_mode & 07777;
        entry.owner = facts.st_uid;
        entry.group = facts.st_gid;
        const std::string name = item.path().lexically_relative(directory).string();
        if (S_ISLNK(facts.st_mode)) {
            entry.type = 'l';
            entry.content = fs::read_symlink(item.path()).string();
        } else if (S_ISDIR(facts.st_mode)) {
            entry.type = 'd';
        } else if (S_ISFIFO(facts.st_mode)) {
            entry.type = 'p';
        } else if (S_ISCHR(facts.st_mode)) {
            entry.type = 'c';
        } else if (S_ISBLK(facts.st_mode)) {
            entry.type = 'b';
        } else if (S_ISSOCK(facts.st_mode)) {
            entry.type = 's';
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            entry.content = std::string(std::istreambuf_iterator<char>(in), {});
            if (item.path().filename() == "KOV.LIS") entry.content = MaskEndTime(entry.content);
        }
        listing[name] = entry;
    }
    return listing;
}

void CopyExample(const ScratchDirectory& dir) {
    for (const auto& entry : fs::directory_iterator(fs::path(CCLINK_EXAMPLES) / "2pl")) {
        fs::copy_file(entry.path(), dir / entry.path().filename().string());
    }
}

std::string RunPath(const ScratchDirectory& dir, const std::string& name) {
    return (fs::canonical(dir.path()) / name).string();
}

// What a complete run of the two-parameter example writes, with all three
// report files, in a fresh directory: the other runs are held against it.
struct CompleteRun {
    std::string screen;
    Listing outputs;   // KOV.LIS and the two output files
    std::string text;
    std::string json;
    std::string svg;
    std::string listing;
};

const CompleteRun& Reference() {
    static const CompleteRun reference = [] {
        ScratchDirectory dir;
        CopyExample(dir);
        const Listing before = ListDirectory(dir.path());
        ProcessResult result = RunProgramBinary(dir.path(), dir.Read("answers.txt"),
                                                {"--report", "r.txt", "--json", "r.json", "--plot", "r.svg"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.errors, "");
        CompleteRun run;
        run.screen = result.screen;
        run.text = dir.Read("r.txt");
        run.json = dir.Read("r.json");
        run.svg = dir.Read("r.svg");
        run.listing = MaskEndTime(dir.Read("KOV.LIS"));
        for (const auto& [name, entry] : ListDirectory(dir.path())) {
            if (before.count(name) == 0 && name.rfind("r.", 0) != 0) run.outputs[name] = entry;
        }
        EXPECT_EQ(run.outputs.size(), 3u);
        return run;
    }();
    return reference;
}

// A new file of the test's user, as the program creates it.
Entry NewFile(const std::string& content) {
    Entry entry = Reference().outputs.at("KOV.LIS");
    entry.content = content;
    return entry;
}

// listing with name replaced by content: an existing file keeps its type,
// mode and owner.
void Replaced(Listing& listing, const std::string& name, const std::string& content) {
    if (listing.count(name) == 0) listing[name] = NewFile(content);
    listing[name].content = content;
}

void WithCompleteRun(Listing& listing) {
    for (const auto& [name, entry] : Reference().outputs) listing[name] = entry;
}

// A complete run's files beside the three reports it replaced.
void WithNewReports(Listing& listing) {
    WithCompleteRun(listing);
    Replaced(listing, "link.txt", Reference().text);
    Replaced(listing, "link.json", Reference().json);
    Replaced(listing, "link.svg", Reference().svg);
}

// The listing of a run stopped at the connection of its ability files: the
// complete listing up to the summary of the transformed items.
std::string ListingBeforeAbilities() {
    const std::string& listing = Reference().listing;
    const std::size_t end = listing.find("\r\n", listing.find("STD DEV A="));
    return listing.substr(0, end + 2);
}

// What a run stopped at the connection of its ability files leaves: the
// listing so far and the transformed items.
void StoppedBeforeAbilities(Listing& listing) {
    listing["KOV.LIS"] = NewFile(ListingBeforeAbilities());
    listing["from_items_on_to.dat"] = Reference().outputs.at("from_items_on_to.dat");
}

// How a case is run.
enum class Way {
    Plain,
    FullFileSystem,     // the reports' directory a small file system nearly full
    SecondRun,          // a second run started while the first stands at its first rename
    StopBeforeRenames,  // SIGTERM at the creation of the renames' journal
    StopInRenames,      // SIGTERM at the first rename
    RenameRefused,      // the second rename refused (EPERM)
    KillInRenames,      // SIGKILL at the second rename, then a plain run in the directory
    KillBeforeCommit,   // SIGKILL at the naming of the second scratch file, then a plain run
    ConsoleGoes,        // the console a pipe whose reader stops after 10 bytes
    KillAfterFirstRecord,   // SIGKILL at the first system call after the listing's first record
};

struct Case {
    const char* name;
    Way way = Way::Plain;
    ProcessSetup setup = {};
    // Files, links and nodes made in the directory before the run; returns
    // false when the case cannot be made here (it is then skipped).
    std::function<bool(const ScratchDirectory&)> prepare = [](const ScratchDirectory&) { return true; };
    std::int32_t status = 0;
    std::function<std::string(const ScratchDirectory&)> errors = [](const ScratchDirectory&) { return ""; };
    // The expected listing, from the one before the run.
    std::function<void(Listing&)> expect = WithCompleteRun;
    // The expected screen; by default the complete run's console.
    std::function<std::string()> screen = [] { return Reference().screen; };
    std::string fifoText = {};
    std::string descriptor3Text = {};
};

std::string ReportLine(const ScratchDirectory& dir, const std::string& name, const std::string& cause) {
    return "cclink: cannot write the report " + RunPath(dir, name) + ": " + cause + "\n";
}

std::string OpenFailure(const ScratchDirectory& dir, std::int32_t unit, const std::string& name) {
    return "severe (30): open failure, unit " + std::to_string(unit) + ", file " + RunPath(dir, name) + "\n";
}

bool MakeLink(const ScratchDirectory& dir, const std::string& target, const std::string& name) {
    return symlink(target.c_str(), (dir / name).c_str()) == 0;
}

const std::map<std::string, std::string> OLDER_REPORT_TEXTS = {
    {"link.txt", "an older report\n"},
    {"link.json", "{\"older\": true}\n"},
    {"link.svg", "<svg>an older picture</svg>\n"},
};

// The older reports in the directory, or in its subdirectory under.
bool MakeOlderReports(const ScratchDirectory& dir, const std::string& under = "") {
    for (const auto& [name, text] : OLDER_REPORT_TEXTS) dir.Write(under + name, text);
    return true;
}

std::uint32_t NewFileMode(std::uint32_t requested) {
    const mode_t mask = umask(0);
    umask(mask);
    return requested & ~mask;
}

const std::vector<std::string> OLDER_REPORTS = {"--report", "link.txt", "--json", "link.json", "--plot", "link.svg"};

// Runs the program stopped from outside at a call of its report writing and,
// while it stands there, a second run in the same directory (which must be
// refused), SIGTERM, a refusal of the call, or SIGKILL followed by a later
// plain run in the directory (which completes the set). Sets skipped when the
// program cannot be traced here.
ProcessResult RunStopped(const ScratchDirectory& dir, ProcessSetup setup, Way way, bool& skipped) {
    const TracedCall call = way == Way::StopBeforeRenames  ? TracedCall::JournalCreation
                            : way == Way::KillBeforeCommit ? TracedCall::ScratchNaming
                                                           : TracedCall::ScratchRename;
    const int count = way == Way::SecondRun || way == Way::StopBeforeRenames || way == Way::StopInRenames ? 1 : 2;
    const bool killed = way == Way::KillInRenames || way == Way::KillBeforeCommit;
    const AtCall at = way == Way::RenameRefused ? AtCall::Fail : killed ? AtCall::Kill : AtCall::Go;
    bool reached = false;
    ProcessResult result = RunStoppedAtCall(
        dir.path(), setup, call, count, at,
        [&](int processId) {
            if (way == Way::SecondRun) {
                ProcessResult second = RunProgramBinary(dir.path(), dir.Read("answers.txt"));
                EXPECT_EQ(second.exitStatus, FAILURE_STATUS);
                EXPECT_EQ(second.errors, OpenFailure(dir, 9, "KOV.LIS"));
                EXPECT_EQ(second.screen, "");
            }
            if (way == Way::StopBeforeRenames || way == Way::StopInRenames) kill(processId, SIGTERM);
        },
        reached);
    skipped = !reached;
    if (reached && killed) {
        ProcessResult next = RunProgramBinary(dir.path(), dir.Read("answers.txt"));
        EXPECT_EQ(next.exitStatus, 0);
        EXPECT_EQ(next.errors, "");
    }
    return result;
}

// Runs the program with its console a pipe whose reader reads 10 bytes and
// goes before the run writes more.
ProcessResult RunWithVanishingConsole(const ScratchDirectory& dir, ProcessSetup setup) {
    setup.keyboardPiped = true;
    setup.screenPiped = true;
    setup.screenReadLimit = 10;
    RunningProgram run = StartProgramBinary(dir.path(), setup);
    AwaitScreenReader(run);
    FeedKeyboard(run, dir.Read("answers.txt"));
    return FinishProgramBinary(run);
}

// Runs the program traced and kills it at the first system call after its
// first write to KOV.LIS. Sets skipped when the program cannot be traced here.
ProcessResult RunKilledAfterFirstRecord(const ScratchDirectory& dir, ProcessSetup setup, bool& skipped) {
#if defined(__x86_64__)
    setup.traced = true;
    RunningProgram run = StartProgramBinary(dir.path(), setup);
    int status = 0;
    if (waitpid(run.processId, &status, 0) != run.processId || !WIFSTOPPED(status)) {
        skipped = true;
        return FinishProgramBinary(run);
    }
    ptrace(PTRACE_SETOPTIONS, run.processId, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    bool entering = true;
    bool listingWritten = false;
    int pass = 0;
    while (ptrace(PTRACE_SYSCALL, run.processId, nullptr, pass) == 0 &&
           waitpid(run.processId, &status, 0) == run.processId && WIFSTOPPED(status)) {
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        user_regs_struct registers{};
        ptrace(PTRACE_GETREGS, run.processId, nullptr, &registers);
        if (entering && listingWritten) {
            kill(run.processId, SIGKILL);
            break;
        }
        if (!entering && registers.orig_rax == SYS_write) {
            const fs::path descriptor =
                fs::path("/proc") / std::to_string(run.processId) / "fd" / std::to_string(registers.rdi);
            std::error_code error;
            listingWritten = fs::read_symlink(descriptor, error).filename() == "KOV.LIS";
        }
        entering = !entering;
    }
    return FinishProgramBinary(run);
#else
    (void)dir;
    (void)setup;
    skipped = true;
    return {};
#endif
}

// Runs the program with the reports' directory a small file system (in a
// private mount namespace) with room for the text and JSON reports but not for
// the picture, beside the older reports. The entries left there are copied to
// out. Sets skipped when no file system can be mounted here.
ProcessResult RunOnFullFileSystem(const ScratchDirectory& dir, const ProcessSetup& setup, const fs::path& out,
                                  bool& skipped) {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    const pid_t child = fork();
    if (child == 0) {
        auto writeFile = [](const std::string& path, const std::string& text) {
            std::ofstream file(path);
            file << text;
            return static_cast<bool>(file);
        };
        const bool entered =
            user == 0 ? unshare(CLONE_NEWNS) == 0
                      : unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && writeFile("/proc/self/setgroups", "deny") &&
                            writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
                            writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
        const fs::path reports = dir / "reports";
        if (!entered || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", reports.c_str(), "tmpfs", 0, "size=256k") != 0) {
            _exit(77);
        }
        MakeOlderReports(dir, "reports/");
        // Room for the text and the JSON and a page, not for the picture.
        struct statvfs space {};
        statvfs(reports.c_str(), &space);
        const std::uint64_t page = space.f_bsize;
        const auto pages = [&](std::size_t bytes) { return (bytes + page - 1) / page; };
        const std::uint64_t room = pages(Reference().text.size()) + pages(Reference().json.size()) + 1;
        if (pages(Reference().svg.size()) <= 1 || space.f_bavail <= room) _exit(78);
        dir.Write("reports/filler", std::string((space.f_bavail - room) * page, 'x'));
        ProcessResult result = RunProgramBinary(dir.path(), setup);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(reports)) {
            fs::copy(entry.path(), out / "reports" / entry.path().filename(), fs::copy_options::copy_symlinks, error);
            if (error) _exit(79);
        }
        std::ofstream(out / "status") << result.exitStatus;
        std::ofstream(out / "screen", std::ios::binary) << result.screen;
        std::ofstream(out / "errors", std::ios::binary) << result.errors;
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProcessResult result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        skipped = true;
        return result;
    }
    std::ifstream(out / "status") >> result.exitStatus;
    std::ifstream screen(out / "screen", std::ios::binary);
    result.screen = std::string(std::istreambuf_iterator<char>(screen), {});
    std::ifstream errors(out / "errors", std::ios::binary);
    result.errors = std::string(std::istreambuf_iterator<char>(errors), {});
    return result;
}

}  // namespace

TEST(ReportFileSafety, EveryTargetIsWrittenThroughOrRefusedAndNothingIsMixedOrLost) {
    const bool superuser = geteuid() == 0;
    const std::string longName(255, 'r');
    const std::vector<Case> cases = {
        {.name = "a FIFO read by another process",
         .setup = {.arguments = {"--report", "report.fifo"}, .fifoReaderName = "report.fifo"},
         .prepare = [](const ScratchDirectory& dir) { return mkfifo((dir / "report.fifo").c_str(), 0600) == 0; },
         .fifoText = Reference().text},
        {.name = "a socket listened on by another process",
         .setup = {.arguments = {"--report", "report.sock"}, .socketReaderName = "report.sock"},
         .expect =
             [](Listing& listing) {
                 WithCompleteRun(listing);
                 listing["report.sock"] = NewFile("");
                 listing["report.sock"].type = 's';
                 listing["report.sock"].mode = NewFileMode(0777);
             },
         .fifoText = Reference().text},
        {.name = "descriptor 3 read by another process",
         .setup = {.arguments = {"--json", "/dev/fd/3"}, .descriptor3Collected = true},
         .descriptor3Text = Reference().json},
        {.name = "a link to the standard output, a pipe: the picture follows the console",
         .setup = {.arguments = {"--plot", "console"}, .screenPiped = true},
         .prepare = [](const ScratchDirectory& dir) { return MakeLink(dir, "/proc/self/fd/1", "console"); },
         .screen = [] { return Reference().screen + Reference().svg; }},
        {.name = "links to an older report and to none: the files they name are replaced, mode and owner kept",
         .setup = {.arguments = {"--report", "link.txt", "--json", "dangling.json"}},
         .prepare =
             [superuser](const ScratchDirectory& dir) {
                 fs::create_directory(dir / "kept");
                 dir.Write("kept/old.txt", "an older report\n");
                 chmod((dir / "kept/old.txt").c_str(), 0600);
                 if (superuser && chown((dir / "kept/old.txt").c_str(), 4321, 4322) != 0) return false;
                 return MakeLink(dir, "kept/old.txt", "link.txt") && MakeLink(dir, "kept/new.json", "dangling.json");
             },
         .expect =
             [](Listing& listing) {
                 WithCompleteRun(listing);
                 Replaced(listing, "kept/old.txt", Reference().text);
                 Replaced(listing, "kept/new.json", Reference().json);
             }},
        {.name = "a character device made here (the null device)",
         .setup = {.arguments = {"--report", "null-device"}},
         .prepare =
             [](const ScratchDirectory& dir) {
                 // Only the superuser may make a device node, and only where
                 // devices may be opened is the case worth running.
                 const fs::path node = dir / "null-device";
                 if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
                 const int fd = open(node.c_str(), O_WRONLY);
                 if (fd >= 0) close(fd);
                 return fd >= 0;
             }},
        {.name = "a block device node made here: refused, never opened",
         .setup = {.arguments = {"--report", "block-device"}},
         .prepare =
             [](const ScratchDirectory& dir) {
                 return mknod((dir / "block-device").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
             },
         .status = USAGE_STATUS,
         .errors = [](const ScratchDirectory&) { return "cclink: option '--report' names a block device" + USAGE_TAIL; },
         .expect = [](Listing&) {},
         .screen = [] { return ""; }},
        {.name = "the standard input's file",
         .setup = {.keyboardFile = "answers.txt", .arguments = {"--report", "answers.txt"}},
         .status = USAGE_STATUS,
         .errors = [](const ScratchDirectory&) {
             return "cclink: option '--report' names the file of the standard input" + USAGE_TAIL;
         },
         .expect = [](Listing&) {},
         .screen = [] { return ""; }},
        {.name = "the standard output's file",
         .setup = {.screenFile = "screen.txt", .arguments = {"--json", "./screen.txt"}},
         .status = USAGE_STATUS,
         .errors = [](const ScratchDirectory&) {
             return "cclink: option '--json' names the file of the standard output" + USAGE_TAIL;
         },
         .expect =
             [](Listing& listing) {
                 listing["screen.txt"] = NewFile("");
                 listing["screen.txt"].mode = NewFileMode(0644);
             },
         .screen = [] { return ""; }},
        {.name = "the standard error output's file",
         .setup = {.arguments = {"--plot", "err.txt"}, .errorsFile = "err.txt"},
         .status = USAGE_STATUS,
         .errors = [](const ScratchDirectory&) {
             return "cclink: option '--plot' names the file of the standard error output" + USAGE_TAIL;
         },
         .expect =
             [](Listing& listing) {
                 listing["err.txt"] = NewFile("cclink: option '--plot' names the file of the standard error output" +
                                              USAGE_TAIL);
                 listing["err.txt"].mode = NewFileMode(0644);
             },
         .screen = [] { return ""; }},
        {.name = "an output file of the run: refused at its connection, before it is cut off",
         .setup = {.arguments = {"--report", "thetas_on_to.dat"}},
         .prepare =
             [](const ScratchDirectory& dir) {
                 dir.Write("thetas_on_to.dat", "older abilities\r\n");
                 return true;
             },
         .status = FAILURE_STATUS,
         .errors = [](const ScratchDirectory& dir) { return OpenFailure(dir, 15, "thetas_on_to.dat"); },
         .expect = StoppedBeforeAbilities},
        {.name = "an input file of the run: refused at its connection, before it is read",
         .setup = {.arguments = {"--json", "./from_thetas.dat"}},
         .status = FAILURE_STATUS,
         .errors = [](const ScratchDirectory& dir) { return OpenFailure(dir, 14, "from_thetas.dat"); },
         .expect = StoppedBeforeAbilities},
        {.name = "a file system without room for the picture: no report is replaced",
         .way = Way::FullFileSystem,
         .setup = {.arguments = {"--report", "reports/link.txt", "--json", "reports/link.json", "--plot",
                                 "reports/link.svg"}},
         .prepare =
             [](const ScratchDirectory& dir) {
                 fs::create_directory(dir / "reports");
                 return true;
             },
         .status = FAILURE_STATUS,
         .errors = [](const ScratchDirectory& dir) {
             return ReportLine(dir, "reports/link.svg", "no space left on the device");
         }},
        {.name = "a second run started while the first renames its reports",
         .way = Way::SecondRun,
         .setup = {.arguments = OLDER_REPORTS},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .expect = WithNewReports},
        {.name = "SIGTERM just before the renames: the older reports stay, no scratch file is left",
         .way = Way::StopBeforeRenames,
         .setup = {.arguments = OLDER_REPORTS},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .status = SIGTERM_STATUS,
         .errors = [](const ScratchDirectory&) { return "cclink: ended by SIGTERM\n"; }},
        {.name = "SIGTERM at the first rename: it waits, every report is new, no scratch file is left",
         .way = Way::StopInRenames,
         .setup = {.arguments = OLDER_REPORTS},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .status = SIGTERM_STATUS,
         .errors = [](const ScratchDirectory&) { return "cclink: ended by SIGTERM\n"; },
         .expect = WithNewReports},
        {.name = "the second rename refused: the first is undone, the older reports stay",
         .way = Way::RenameRefused,
         .setup = {.arguments = OLDER_REPORTS},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .status = FAILURE_STATUS,
         .errors = [](const ScratchDirectory& dir) { return ReportLine(dir, "link.json", "permission denied"); }},
        {.name = "a new report's rename refused: the report renamed before it is removed again",
         .way = Way::RenameRefused,
         .setup = {.arguments = {"--report", "new.txt", "--json", "new.json"}},
         .status = FAILURE_STATUS,
         .errors = [](const ScratchDirectory& dir) { return ReportLine(dir, "new.json", "permission denied"); }},
        {.name = "SIGKILL before the journal's commit: the next run in the directory removes what the first left",
         .way = Way::KillBeforeCommit,
         .setup = {.arguments = OLDER_REPORTS},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .status = KILLED},
        {.name = "SIGKILL at the second rename: the next run in the directory completes the set",
         .way = Way::KillInRenames,
         .setup = {.arguments = OLDER_REPORTS},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .status = KILLED,
         .expect = WithNewReports},
        {.name = "a console whose reader stops after 10 bytes",
         .way = Way::ConsoleGoes,
         .setup = {.arguments = {"--report", "link.txt"}},
         .prepare =
             [](const ScratchDirectory& dir) {
                 dir.Write("KOV.LIS", Reference().listing);
                 return true;
             },
         .expect =
             [](Listing& listing) {
                 WithCompleteRun(listing);
                 Replaced(listing, "link.txt", Reference().text);
             },
         .screen = [] { return Reference().screen.substr(0, 10); }},
        {.name = "a console that goes while it is the JSON's target: no report is replaced",
         .way = Way::ConsoleGoes,
         .setup = {.arguments = {"--json", "/dev/stdout", "--report", "link.txt"}},
         .prepare = [](const ScratchDirectory& dir) { return MakeOlderReports(dir); },
         .status = FAILURE_STATUS,
         .errors = [](const ScratchDirectory&) {
             return "cclink: cannot write the report /dev/stdout: the reader of the pipe has gone\n";
         },
         .screen = [] { return Reference().screen.substr(0, 10); }},
        {.name = "a kill just after the listing's first record: the older listing is gone",
         .way = Way::KillAfterFirstRecord,
         .prepare =
             [](const ScratchDirectory& dir) {
                 dir.Write("KOV.LIS", Reference().listing);
                 return true;
             },
         .status = KILLED,
         .expect =
             [](Listing& listing) {
                 const std::string& complete = Reference().listing;
                 listing["KOV.LIS"].content = complete.substr(0, complete.find("\r\n") + 2);
             },
         // The listing's first record follows the confirmation of the specifications.
         .screen =
             [] {
                 const std::string& screen = Reference().screen;
                 return screen.substr(0, screen.find("\r\n", screen.find("ARE THESE SPECIFICATIONS OK?")) + 2);
             }},
        {.name = "a report name of 255 bytes",
         .setup = {.arguments = {"--report", longName}},
         .expect =
             [longName](Listing& listing) {
                 WithCompleteRun(listing);
                 Replaced(listing, longName, Reference().text);
             }},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        CopyExample(dir);
        if (!c.prepare(dir)) {
            skipped.push_back(c.name);
            continue;
        }
        Listing expected = ListDirectory(dir.path());
        c.expect(expected);
        ProcessSetup setup = c.setup;
        if (setup.keyboardFile.empty() && !setup.keyboardPiped) setup.keyboard = dir.Read("answers.txt");
        setup.timeoutSeconds = 20;
        ProcessResult result;
        bool skip = false;
        ScratchDirectory out;
        switch (c.way) {
        case Way::Plain:
            result = RunProgramBinary(dir.path(), setup);
            break;
        case Way::FullFileSystem:
            fs::create_directory(out / "reports");
            result = RunOnFullFileSystem(dir, setup, out.path(), skip);
            // The small file system went with its namespace: what the run left
            // on it was copied out. The older reports and the filler, nothing else.
            if (!skip) {
                Listing left = ListDirectory(out / "reports");
                EXPECT_EQ(left.erase("filler"), 1u);
                std::map<std::string, std::string> contents;
                for (const auto& [name, entry] : left) contents[name] = entry.content;
                EXPECT_EQ(contents, OLDER_REPORT_TEXTS);
            }
            break;
        case Way::SecondRun:
        case Way::StopBeforeRenames:
        case Way::StopInRenames:
        case Way::RenameRefused:
        case Way::KillInRenames:
        case Way::KillBeforeCommit:
            result = RunStopped(dir, setup, c.way, skip);
            break;
        case Way::ConsoleGoes:
            result = RunWithVanishingConsole(dir, setup);
            break;
        case Way::KillAfterFirstRecord:
            result = RunKilledAfterFirstRecord(dir, setup, skip);
            break;
        }
        if (skip) {
            skipped.push_back(c.name);
            continue;
        }
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.errors, c.errors(dir));
        EXPECT_EQ(result.screen, c.screen());
        EXPECT_EQ(result.fifoText, c.fifoText);
        EXPECT_EQ(result.descriptor3Text, c.descriptor3Text);
        EXPECT_EQ(ListDirectory(dir.path()), expected);
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& name : skipped) names += "\n  " + name;
        // The cases that could be made have run and count; the whole table is
        // reported as skipped only when none could.
        if (skipped.size() == cases.size()) GTEST_SKIP() << "no case can be made here:" << names;
        std::cout << "cases that cannot be made here (not run):" << names << '\n';
    }
}
