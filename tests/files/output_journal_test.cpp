// The recovery of what a run ended in the middle of its renames left in a
// directory, from journals and scratch files written here by hand: forward,
// back, away, or left alone while its run lives.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/output_journal.h"
#include "support/process_run.h"

using testsupport::ScratchDirectory;

namespace {

namespace fs = std::filesystem;

// The scratch, backup and journal names share this stem. The uncommitted case relies on that: its
// "-7.tmp" file appears in no journal entry, yet it must go along with the journal of the same
// stem.
const std::string STEM = ".cclink-abcdefgh";
const std::string SCRATCH = STEM + "-1.tmp";
const std::string BACKUP = STEM + "-2.old";
const std::string JOURNAL = STEM + ".journal";

std::string Entry(const std::string& scratch, const std::string& final, const std::string& backup) {
    return "rename " + std::to_string(scratch.size()) + ":" + scratch + " " + std::to_string(final.size()) + ":" +
           final + " " + std::to_string(backup.size()) + ":" + backup + "\n";
}

// Maps each name in the directory to its full contents. Comparing two such maps catches a leftover
// file, a missing one and changed bytes alike, and the map's sorting makes the directory's own
// order irrelevant.
std::map<std::string, std::string> Files(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

}  // namespace

TEST(OutputJournal, WhatARunLeftIsCompletedUndoneOrRemoved) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> before;   // besides a.txt, "old" or "new" as the case says
        bool renamed;                                  // a.txt is the new file (its scratch renamed)
        // The complete directory afterwards, so a journal, scratch or backup not listed here must
        // be gone.
        std::map<std::string, std::string> after;
    };
    const std::string header = "cclink journal 1\n";
    // The last lines of the journal decide the outcome: "commit" rolls forward, "commit" then
    // "undo" rolls back, and neither counts as uncommitted. The cut journal promises a name of 22
    // bytes but holds 11.
    const std::vector<Case> cases = {
        {"committed, not renamed: rolled forward",
         {{SCRATCH, "new"}, {BACKUP, "old"}, {JOURNAL, header + Entry(SCRATCH, "a.txt", BACKUP) + "commit\n"}},
         false,
         {{"a.txt", "new"}}},
        {"committed and renamed: only the journal and the backup go",
         {{BACKUP, "old"}, {JOURNAL, header + Entry(SCRATCH, "a.txt", BACKUP) + "commit\n"}},
         true,
         {{"a.txt", "new"}}},
        {"undoing, renamed: the old file put back",
         {{BACKUP, "old"}, {JOURNAL, header + Entry(SCRATCH, "a.txt", BACKUP) + "commit\nundo\n"}},
         true,
         {{"a.txt", "old"}}},
        {"undoing, a new file that had no old one: removed",
         {{JOURNAL, header + Entry(SCRATCH, "b.txt", "") + "commit\nundo\n"}, {"b.txt", "new"}},
         false,
         {{"a.txt", "old"}}},
        {"not committed: the scratch files go, the old file stays",
         {{SCRATCH, "new"}, {STEM + "-7.tmp", "half"}, {JOURNAL, header + Entry(SCRATCH, "a.txt", "")}},
         false,
         {{"a.txt", "old"}}},
        {"a journal cut short: as not committed",
         {{SCRATCH, "new"}, {JOURNAL, header + "rename 22:.cclink-abc"}},
         false,
         {{"a.txt", "old"}}},
        {"files no journal owns go; other names and the locks stay",
         {{".cclink-zzzzzzzz-3.tmp", "x"}, {".cclink-yyyyyyyy.tmp", "x"}, {".cclink-a.txt.lock", ""},
          {".cclink-notmine", "kept"}, {".cclink-ABCDEFGH-1.tmp", "kept"}},
         false,
         {{"a.txt", "old"}, {".cclink-a.txt.lock", ""}, {".cclink-notmine", "kept"},
          {".cclink-ABCDEFGH-1.tmp", "kept"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps one case's leftovers out of the next comparison.
        ScratchDirectory dir;
        dir.Write("a.txt", c.renamed ? "new" : "old");
        for (const auto& [name, text] : c.before) dir.Write(name, text);
        RecoverDirectory(dir.path().string());
        EXPECT_EQ(Files(dir.path()), c.after);
    }
}

TEST(OutputJournal, AJournalWhoseRunLivesIsLeftAlone) {
    ScratchDirectory dir;
    dir.Write("a.txt", "old");
    dir.Write(SCRATCH, "new");
    dir.Write(JOURNAL, "cclink journal 1\n" + Entry(SCRATCH, "a.txt", ""));
    // An flock lock belongs to the open file description, so this descriptor can stand for a
    // living run even though recovery is called in the same process.
    const int held = open((dir / JOURNAL).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // LOCK_NB makes a lock that can't be had fail the test instead of hanging it.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> before = Files(dir.path());
    RecoverDirectory(dir.path().string());
    EXPECT_EQ(Files(dir.path()), before);
    // Closing the only descriptor drops the lock, as the end of a run would.
    close(held);
    // The same files are now recovered as uncommitted, which shows that the lock alone held back
    // the first call.
    RecoverDirectory(dir.path().string());
    EXPECT_EQ(Files(dir.path()), (std::map<std::string, std::string>{{"a.txt", "old"}}));
}
