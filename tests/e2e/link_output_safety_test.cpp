// The link command's outputs under faults, through the real program: a second
// link of the same set while the first renames, a rename refused late, a kill
// in the renames followed by a later link, a file that cannot be replaced and
// an option naming a directory. Each set ends all old or all new, with nothing
// of the program's left beside it but the lock.
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/process_run.h"
#include "support/traced_call.h"

using testsupport::AtCall;
using testsupport::ProcessResult;
using testsupport::ProcessSetup;
using testsupport::RunProgramBinary;
using testsupport::RunStoppedAtCall;
using testsupport::ScratchDirectory;
using testsupport::TracedCall;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> OUTPUTS = {"form_x_on_y.csv", "link.txt", "link.json", "link.svg"};
const std::string LOCK = ".cclink-form_x_on_y.csv.lock";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the directory by name, with its bytes (the lock's are none).
std::map<std::string, std::string> Files(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] = entry.is_directory() ? "(a directory)" : ReadFile(entry.path());
    }
    return files;
}

// The mixed example with an older output of each name beside it.
void PrepareMixed(const ScratchDirectory& dir) {
    for (const std::string name : {"link.toml", "form_x.csv", "form_y.csv"}) {
        fs::copy_file(fs::path(CCLINK_EXAMPLES) / "mixed" / name, dir / name);
    }
    for (const std::string& name : OUTPUTS) dir.Write(name, "older " + name + "\n");
}

// What the directory holds after the link: the inputs and the lock, with the
// outputs all new (the example's expected outputs) or all old.
std::map<std::string, std::string> Expected(const ScratchDirectory& dir, bool outputsNew) {
    std::map<std::string, std::string> files;
    for (const std::string name : {"link.toml", "form_x.csv", "form_y.csv"}) files[name] = dir.Read(name);
    const fs::path expected = fs::path(CCLINK_EXAMPLES).parent_path() / "tests" / "expected" / "link-mixed";
    for (const std::string& name : OUTPUTS) {
        files[name] = outputsNew ? ReadFile(expected / name) : "older " + name + "\n";
    }
    files[LOCK] = "";
    return files;
}

// True when user 2 can start the program: a checkout inside a private folder
// (mode 0700) keeps every other user from it, and the case that runs as that
// user cannot be made there.
bool OtherUserCanRunProgram() {
    const pid_t child = fork();
    if (child == 0) {
        const bool can = setgroups(0, nullptr) == 0 && setgid(2) == 0 && setuid(2) == 0 && access(CCLINK_BINARY, X_OK) == 0;
        _exit(can ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FullName(const ScratchDirectory& dir, const std::string& name) {
    return (fs::canonical(dir.path()) / name).string();
}

ProcessSetup LinkSetup() {
    ProcessSetup setup;
    setup.arguments = {"link", "link.toml"};
    setup.timeoutSeconds = 60;
    return setup;
}

}  // namespace

TEST(LinkOutputSafety, EverySetIsAllOldOrAllNewWhateverHappensInItsRenames) {
    const fs::path expectedDir = fs::path(CCLINK_EXAMPLES).parent_path() / "tests" / "expected" / "link-mixed";
    const std::string completeScreen = ReadFile(expectedDir / "screen.txt");
    struct Case {
        const char* name;
        TracedCall call;
        int count;
        AtCall at;
        bool secondLink;        // a second link of the same set while the first stands there
        bool linkAfterwards;    // a later link in the directory, after the first has ended
        int status;
        std::string (*errors)(const ScratchDirectory&);
        bool outputsNew;
    };
    const std::vector<Case> cases = {
        {"a second link of the same set while the first renames: refused, the first completes",
         TracedCall::ScratchRename, 1, AtCall::Go, true, false, 0,
         [](const ScratchDirectory&) { return std::string(); }, true},
        {"the third rename refused: the two before it undone, every older output stays",
         TracedCall::ScratchRename, 3, AtCall::Fail, false, false, 1,
         [](const ScratchDirectory& dir) {
             return "cclink link: cannot write " + FullName(dir, "link.json") + ": permission denied\n";
         },
         false},
        {"SIGKILL at the second rename: the next link in the directory completes the set first",
         TracedCall::ScratchRename, 2, AtCall::Kill, false, true, -1,
         [](const ScratchDirectory&) { return std::string(); }, true},
        {"SIGKILL at the creation of the journal: the next link leaves the older set and writes its own",
         TracedCall::JournalCreation, 1, AtCall::Kill, false, true, -1,
         [](const ScratchDirectory&) { return std::string(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        PrepareMixed(dir);
        bool reached = false;
        ProcessResult result = RunStoppedAtCall(
            dir.path(), LinkSetup(), c.call, c.count, c.at,
            [&](int) {
                if (!c.secondLink) return;
                ProcessResult second = RunProgramBinary(dir.path(), LinkSetup());
                EXPECT_EQ(second.exitStatus, 73);
                EXPECT_EQ(second.errors, "cclink link: another run is writing " + FullName(dir, "form_x_on_y.csv") + "\n");
                EXPECT_EQ(second.screen, "");
            },
            reached);
        if (!reached) GTEST_SKIP() << "the program cannot be traced here";
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.errors, c.errors(dir));
        EXPECT_EQ(result.screen, c.status == 0 ? completeScreen : "");
        if (c.linkAfterwards) {
            ProcessResult next = RunProgramBinary(dir.path(), LinkSetup());
            EXPECT_EQ(next.exitStatus, 0);
            EXPECT_EQ(next.screen, completeScreen);
        }
        EXPECT_EQ(Files(dir.path()), Expected(dir, c.outputsNew));
    }
}

// A file found not replaceable before the first rename is refused with 73 and
// nothing is touched; an option that names a directory is refused with the
// link command's own usage.
TEST(LinkOutputSafety, RefusalsBeforeTheLinkTouchNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool (*prepare)(const ScratchDirectory&);
        int status;
        std::string (*errors)(const ScratchDirectory&);
        bool lockLeft;
    };
    const std::vector<Case> cases = {
        {"an option that names a directory",
         {"link", "link.toml", "--report", "sub"},
         [](const ScratchDirectory& dir) { return fs::create_directory(dir / "sub"); },
         64,
         [](const ScratchDirectory&) {
             return std::string("cclink link: option '--report' names a directory; usage: cclink link FILE "
                                "[--report FILE] [--json FILE] [--plot FILE] [--help] [--version]\n"
                                "Try 'cclink link --help' for more information.\n");
         },
         false},
        {"an immutable older output",
         {"link", "link.toml"},
         [](const ScratchDirectory& dir) {
             return geteuid() == 0 && std::system(("chattr +i '" + (dir / "link.txt").string() + "' 2>/dev/null").c_str()) == 0;
         },
         73,
         [](const ScratchDirectory& dir) {
             return "cclink link: cannot write " + FullName(dir, "link.txt") +
                    ": it cannot be replaced (permission denied)\n";
         },
         false},
        {"another user's older output in a sticky directory",
         {"link", "link.toml"},
         [](const ScratchDirectory& dir) {
             // Made by root for a user who is neither the file's owner nor the directory's.
             if (geteuid() != 0 || !OtherUserCanRunProgram()) return false;
             return chmod(dir.path().c_str(), 01777) == 0;
         },
         73,
         [](const ScratchDirectory& dir) {
             return "cclink link: cannot write " + FullName(dir, "form_x_on_y.csv") +
                    ": it cannot be replaced (permission denied)\n";
         },
         false},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        PrepareMixed(dir);
        if (!c.prepare(dir)) {
            skipped.push_back(c.name);
            continue;
        }
        std::map<std::string, std::string> before = Files(dir.path());
        ProcessSetup setup = LinkSetup();
        setup.arguments = c.arguments;
        // The sticky case runs as a user that owns neither the older outputs
        // nor the directory (uid 2; they are root's).
        if (std::string(c.name).find("sticky") != std::string::npos) setup.runAsUser = 2;
        ProcessResult result = RunProgramBinary(dir.path(), setup);
        std::system(("chattr -i '" + (dir / "link.txt").string() + "' 2>/dev/null").c_str());
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.errors, c.errors(dir));
        EXPECT_EQ(result.screen, "");
        if (c.lockLeft) before[LOCK] = "";
        std::map<std::string, std::string> after = Files(dir.path());
        after.erase(LOCK);
        EXPECT_EQ(after, before);
    }
    if (skipped.size() == 3) GTEST_SKIP() << "no case can be made here";
}
