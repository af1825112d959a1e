// The journal of the renames of a set of whole-written files, and the recovery
// of what a run that ended in the middle left behind.
//
// The journal's text: a first line "cclink journal 1", then one line a rename,
// "rename" and the scratch name, the final name and the backup name (empty
// when there was no old file), each as its length, a colon and its bytes, so
// that any name can be written; then "commit" when the renames may begin, and
// "undo" when a late failure is being undone.
#include "files/output_journal.h"

#include <cctype>
#include <cstring>
#include <set>

#include "platform/scratch_name.h"

namespace {

constexpr std::string_view JOURNAL_HEADER = "cclink journal 1\n";
constexpr std::string_view COMMIT_LINE = "commit\n";
constexpr std::string_view UNDO_LINE = "undo\n";
constexpr std::string_view JOURNAL_SUFFIX = ".journal";
// The most a journal is read of: a few hundred renames of the longest names.
constexpr std::size_t MAX_JOURNAL_BYTES = 1 << 20;

// What a name of the program's own in a directory is: its stem, and whether
// it is a journal. Names of other programs, and the locks, are not its own.
bool OwnName(const std::string& name, std::string& stem, bool& journal) {
    const std::size_t prefix = std::strlen(SCRATCH_PREFIX);
    if (name.compare(0, prefix, SCRATCH_PREFIX) != 0 || name.size() < prefix + SCRATCH_STEM_LETTERS) return false;
    for (std::size_t i = prefix; i < prefix + SCRATCH_STEM_LETTERS; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::islower(c) && !std::isdigit(c)) return false;
    }
    stem = name.substr(0, prefix + SCRATCH_STEM_LETTERS);
    const std::string rest = name.substr(stem.size());
    journal = rest == JOURNAL_SUFFIX;
    if (journal || rest == ".tmp") return true;
    if (rest.size() < 6 || rest[0] != '-') return false;
    const std::string suffix = rest.substr(rest.size() - 4);
    if (suffix != ".tmp" && suffix != ".old") return false;
    const std::string number = rest.substr(1, rest.size() - 5);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

void AppendName(std::string& text, const std::string& name) {
    text += ' ' + std::to_string(name.size()) + ':' + name;
}

// Reads a name written by AppendName at position (In/Out); false when the
// text holds none there.
bool ReadName(const std::string& text, std::size_t& position, std::string& name) {
    if (position >= text.size() || text[position] != ' ') return false;
    std::size_t length = 0;
    std::size_t i = position + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        if (length > MAX_JOURNAL_BYTES) return false;
    }
    if (i == position + 1 || i >= text.size() || text[i] != ':' || text.size() - i - 1 < length) return false;
    name = text.substr(i + 1, length);
    position = i + 1 + length;
    return true;
}

enum class JournalState { Unfinished, Committed, Undoing };

// The entries and the state of a journal's text; a text that is not a whole
// journal is Unfinished.
JournalState ParseJournal(const std::string& text, std::vector<JournalEntry>& entries) {
    entries.clear();
    if (text.compare(0, JOURNAL_HEADER.size(), JOURNAL_HEADER) != 0) return JournalState::Unfinished;
    std::size_t position = JOURNAL_HEADER.size();
    while (text.compare(position, 6, "rename") == 0) {
        position += 6;
        JournalEntry entry;
        if (!ReadName(text, position, entry.scratch) || !ReadName(text, position, entry.finalName) ||
            !ReadName(text, position, entry.backup) || position >= text.size() || text[position] != '\n') {
            return JournalState::Unfinished;
        }
        ++position;
        entries.push_back(entry);
    }
    if (text.compare(position, COMMIT_LINE.size(), COMMIT_LINE) != 0) return JournalState::Unfinished;
    position += COMMIT_LINE.size();
    if (position == text.size()) return JournalState::Committed;
    if (text.compare(position, std::string::npos, UNDO_LINE) == 0) return JournalState::Undoing;
    return JournalState::Unfinished;
}

bool ReadAll(int fd, std::string& text) {
    text.clear();
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        std::int32_t ignored = 0;
        if (!ReadSome(fd, buffer, sizeof buffer, got, ignored)) return false;
        if (got == 0) return true;
        text.append(buffer, got);
        if (text.size() > MAX_JOURNAL_BYTES) return false;
    }
}

// Finishes one journal of a run that has ended (its lock taken by this run):
// forward, back, or away; the journal is removed unless an undo could not be
// finished.
void FinishJournal(const ScratchFile& in, const std::string& journalName, int fd) {
    std::string text;
    std::vector<JournalEntry> entries;
    const JournalState state = ReadAll(fd, text) ? ParseJournal(text, entries) : JournalState::Unfinished;
    std::int32_t osError = 0;
    bool finished = true;
    for (const JournalEntry& entry : entries) {
        if (state == JournalState::Committed) {
            // Renamed already when the scratch file is gone.
            RenameName(in, entry.scratch, entry.finalName, osError);
            if (!entry.backup.empty()) RemoveName(in, entry.backup);
        } else if (state == JournalState::Undoing) {
            const bool renamed = !RemoveName(in, entry.scratch);
            if (!entry.backup.empty()) {
                if (!RenameName(in, entry.backup, entry.finalName, osError) && osError != ENOENT) finished = false;
                RemoveName(in, entry.backup);
            } else if (renamed) {
                RemoveName(in, entry.finalName);
            }
        }
    }
    // Its own scratch and backup files (those of an unfinished journal) go
    // after it, with every other file no journal owns.
    if (finished) RemoveName(in, journalName);
}

// Writes text at the end of the journal and forces it to the device.
bool AppendToJournal(DirectoryJournal& journal, std::string_view text, std::int32_t& osError) {
    return WriteAll(journal.file.fd, text, osError) && FlushToDevice(journal.file.fd, osError);
}

}  // namespace

void RecoverDirectory(const std::string& directory) {
    ScratchFile in;
    std::int32_t osError = 0;
    std::vector<std::string> names;
    if (!OpenScratchDirectory(directory, in, osError) || !ListDirectory(in, names)) {
        DiscardScratchFile(in);
        return;
    }
    std::set<std::string> living;
    std::vector<std::string> others;
    for (const std::string& name : names) {
        std::string stem;
        bool journal = false;
        if (!OwnName(name, stem, journal)) continue;
        if (!journal) {
            others.push_back(name);
            continue;
        }
        const int fd = OpenNameForReading(in, name, osError);
        if (fd < 0) {
            living.insert(stem);
            continue;
        }
        // Subtle: a journal whose lock cannot be taken, or whose file system
        // keeps no locks, may belong to a run that lives: it is left alone.
        if (LockExclusively(fd) == LockResult::Locked) {
            FinishJournal(in, name, fd);
        } else {
            living.insert(stem);
        }
        CloseFile(fd, osError);
    }
    for (const std::string& name : others) {
        std::string stem;
        bool journal = false;
        OwnName(name, stem, journal);
        if (living.count(stem) != 0) continue;
        // Subtle: a journal made while the directory was being listed may be
        // missing from the list; a scratch file goes only when its journal is
        // gone.
        const int fd = OpenNameForReading(in, stem + std::string(JOURNAL_SUFFIX), osError);
        if (fd >= 0) {
            living.insert(stem);
            CloseFile(fd, osError);
            continue;
        }
        RemoveName(in, name);
    }
    DiscardScratchFile(in);
}

bool BeginJournal(const std::string& directory, DirectoryJournal& journal, std::int32_t& osError) {
    journal.directory = directory;
    if (!OpenScratchDirectory(directory, journal.file, osError)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string stem = NewScratchStem();
        const std::string name = stem + std::string(JOURNAL_SUFFIX);
        if (!CreateNamedScratch(journal.file, name.c_str(), osError)) {
            if (osError == EEXIST) continue;
            DiscardScratchFile(journal.file);
            return false;
        }
        std::memcpy(journal.file.stem, stem.c_str(), stem.size() + 1);
        // Taken at once and held until the program ends or the journal goes:
        // a later run that can take it knows that this run has ended.
        LockExclusively(journal.file.fd);
        if (!WriteAll(journal.file.fd, JOURNAL_HEADER, osError)) {
            DiscardScratchFile(journal.file);
            return false;
        }
        return true;
    }
    DiscardScratchFile(journal.file);
    return false;
}

bool KeepOldFile(DirectoryJournal& journal, const std::string& finalName, std::string& backup,
                 std::int32_t& osError) {
    backup = std::string(journal.file.stem) + "-" + std::to_string(++journal.backups) + ".old";
    if (LinkName(journal.file, finalName, backup, osError)) return true;
    // A file system without hard links: a copy, forced to the device.
    const int from = OpenNameForReading(journal.file, finalName, osError);
    if (from < 0) return false;
    const int to = CreateNewName(journal.file, backup, osError);
    bool copied = to >= 0;
    std::string text;
    if (copied) copied = ReadAll(from, text) || (osError = EFBIG, false);
    if (copied) copied = WriteAll(to, text, osError) && FlushToDevice(to, osError);
    std::int32_t ignored = 0;
    CloseFile(from, ignored);
    if (to >= 0) CloseFile(to, ignored);
    if (!copied && to >= 0) RemoveName(journal.file, backup);
    return copied;
}

bool CommitJournal(DirectoryJournal& journal, std::int32_t& osError) {
    std::string text;
    for (const JournalEntry& entry : journal.entries) {
        text += "rename";
        AppendName(text, entry.scratch);
        AppendName(text, entry.finalName);
        AppendName(text, entry.backup);
        text += '\n';
    }
    text += COMMIT_LINE;
    if (!AppendToJournal(journal, text, osError)) return false;
    SyncDirectory(journal.file);
    return true;
}

void MarkJournalUndoing(DirectoryJournal& journal) {
    std::int32_t ignored = 0;
    AppendToJournal(journal, UNDO_LINE, ignored);
}

bool UndoRenames(DirectoryJournal& journal, std::size_t count) {
    bool undone = true;
    for (std::size_t i = count; i-- > 0;) {
        const JournalEntry& entry = journal.entries[i];
        std::int32_t osError = 0;
        if (!entry.backup.empty()) {
            if (!RenameName(journal.file, entry.backup, entry.finalName, osError)) undone = false;
        } else if (!RemoveName(journal.file, entry.finalName)) {
            undone = false;
        }
    }
    return undone;
}

void EndJournal(DirectoryJournal& journal) {
    if (journal.left) return;
    for (const JournalEntry& entry : journal.entries) {
        if (!entry.backup.empty()) RemoveName(journal.file, entry.backup);
    }
    SyncDirectory(journal.file);
    DiscardScratchFile(journal.file);
}

void LeaveJournal(DirectoryJournal& journal) {
    journal.left = true;
    journal.file.named = false;
    DiscardScratchFile(journal.file);
}
