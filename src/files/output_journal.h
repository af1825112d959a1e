// The journal of the renames that put a set of whole-written files in place:
// in each directory of the set, one small file that names every scratch file,
// its final name and the second name kept of the old file, written and forced
// to the device before the first rename and removed after the last. A run that
// ends in between (killed, or the machine stopped) leaves it behind, and the
// next run that writes into that directory completes it first: all new when
// the journal was committed, all as it was when it was not or when the run was
// undoing a late failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// One rename of the set: the scratch file, the name it goes to and, when a
// file of that name was there, the second name that keeps the old file until
// the set is in place (empty when none was there).
struct JournalEntry {
    std::string scratch;
    std::string finalName;
    std::string backup;
};

// The journal of one directory: its own file (named, locked by this run for as
// long as it lives, removed by the stops like a scratch file), its stem, which
// every scratch and backup name of the set in this directory starts with, and
// the renames.
struct DirectoryJournal {
    std::string directory;
    ScratchFile file;
    std::vector<JournalEntry> entries;
    std::int32_t backups = 0;
    bool left = false;   // closed and left for the next run (LeaveJournal)
};

// Completes what a run that ended before its set was in place left in the
// directory: a committed journal is rolled forward (each scratch file still
// there renamed over its final name), one that was undoing is undone (each old
// file put back, each new file that had no old one removed), an uncommitted one
// and its scratch files removed; every scratch or backup file that no journal
// of a living run owns goes too. A journal whose run still lives (its lock is
// held) is left alone. Nothing happens where nothing is left.
void RecoverDirectory(const std::string& directory);

// Creates and locks the journal of a new set in the directory (Out: journal);
// false with osError when it cannot be created.
bool BeginJournal(const std::string& directory, DirectoryJournal& journal, std::int32_t& osError);
// The name, beside finalName, that keeps the old file of that name for an undo
// (a second link to it, or a copy where the file system has no links); false
// with osError when it cannot be made.
bool KeepOldFile(DirectoryJournal& journal, const std::string& finalName, std::string& backup,
                 std::int32_t& osError);
// Writes every entry and the commit mark, and forces the journal and the
// directory's names to the device; false with osError when that fails.
bool CommitJournal(DirectoryJournal& journal, std::int32_t& osError);
// Marks the journal as undoing (forced to the device), so that a run that ends
// in the middle of an undo is undone by the next one.
void MarkJournalUndoing(DirectoryJournal& journal);
// Puts back the old file of each entry among the first count renamed ones
// (removing a new file that had no old one); true when every one went back.
bool UndoRenames(DirectoryJournal& journal, std::size_t count);
// After the set is in place (or undone): the backups removed, the directory's
// entries forced to the device once, the journal removed and closed.
void EndJournal(DirectoryJournal& journal);
// Closes the journal without removing it (an undo that did not finish: the
// next run in the directory finishes it).
void LeaveJournal(DirectoryJournal& journal);
