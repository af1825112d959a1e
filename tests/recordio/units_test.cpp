// Units: connecting named files, the cut-off behind the first record written,
// reading records with their line ends, the input walk's use of records, and the
// failures of connections and reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "recordio/record_format.h"
#include "recordio/record_test_support.h"
#include "recordio/units.h"
#include "support/process_run.h"

namespace {

using testsupport::Records;
using testsupport::ScratchDirectory;

// Checks connections, reads and writes of units against files in scratch directories, records held
// in memory and streams bound as the console, comparing file bytes, record lists and error text.
// Connections and console bindings live in the engine and outlast each call, so a test disconnects
// its units itself or runs its statements through RunUntilEnd, which unbinds the console and
// disconnects everything afterwards. A failure arrives as a RunEnd exception: statements behind
// the failing call are skipped, while values already stored in captured variables stay available
// to the checks.
constexpr std::int32_t UNIT = 13;

// Every record left on unit.
std::vector<std::string> RemainingRecords(std::int32_t unit) {
    // Reading moves the unit on, so a second call on the same connection finds nothing more. If a
    // read ends the run, the exception discards this local list; a test that needs the records
    // read before a failure has to collect them in a variable of its own.
    std::vector<std::string> records;
    std::string record;
    while (ReadNextRecord(unit, record)) records.push_back(record);
    return records;
}

// Runs body in directory, as a run does.
class InDirectory {
public:
    // The old directory is stored by the initialiser, before the body changes it. The current
    // directory belongs to the whole process, so relative names everywhere resolve in the new one
    // until this object goes.
    explicit InDirectory(const std::filesystem::path& directory) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    // Locals are destroyed in reverse order, so an InDirectory declared after its ScratchDirectory
    // leaves the directory before that object is destroyed.
    ~InDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST(ConnectUnit, WritingCutsAnExistingFileOffBehindTheRecordsWritten) {
    ScratchDirectory dir;
    std::string hundred;
    // Far longer than what is written later: the hundred lines take 1292 bytes, the three new
    // records 11 bytes each with their line ends. Without the cut-off, old text from byte 34 on
    // would still follow the third record.
    for (int i = 1; i <= 100; ++i) hundred += "old line " + std::to_string(i) + "\r\n";
    dir.Write("OUT.DAT", hundred);
    const RecordFormat line = ParseLayout("(' RECORD',I2)");
    ConnectUnit(UNIT, (dir / "OUT.DAT").string(), UnitMode::Write);
    for (std::int32_t i = 1; i <= 3; ++i) FormattedWrite(UNIT, line, {Int(i)});
    EXPECT_TRUE(DisconnectUnit(UNIT));
    EXPECT_EQ(dir.Read("OUT.DAT"), Records({" RECORD 1", " RECORD 2", " RECORD 3"}));
    DisconnectAllUnits();
}

// A file that a console stream is connected to (here the standard error output)
// can be read, but is not written: its records would be mixed with the
// console's, and what the console wrote before would be cut off.
TEST(ConnectUnit, FileOfAConsoleStreamIsReadButNotWritten) {
    ScratchDirectory dir;
    dir.Write("SHARED.DAT", "EARLIER\r\n");
    const std::string path = (dir / "SHARED.DAT").string();
    // Keeps the real standard error output so that it can be put back after descriptor 2 has been
    // pointed at the shared file.
    const int savedErrors = dup(2);
    const int shared = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(savedErrors, 0);
    ASSERT_GE(shared, 0);
    dup2(shared, 2);
    std::vector<std::string> records;
    // RunUntilEnd binds the error output to a string, so the engine's messages go there and not
    // into the file behind descriptor 2, whose contents are compared below.
    const auto reading = recordtest::RunUntilEnd([&] {
        ConnectUnit(UNIT, path, UnitMode::Read);
        records = RemainingRecords(UNIT);
    });
    const auto writing = recordtest::RunUntilEnd([&] {
        ConnectUnit(UNIT, path, UnitMode::Write);
        FormattedWrite(UNIT, ParseLayout("('A')"), {});
    });
    // Descriptor 2 is restored before any of the results are checked. It holds its own reference
    // to the old output, so the saved duplicate can then be closed.
    dup2(savedErrors, 2);
    close(savedErrors);
    close(shared);
    EXPECT_EQ(reading.errors, "");
    EXPECT_EQ(records, std::vector<std::string>{"EARLIER"});
    EXPECT_EQ(writing.status, FAILURE_EXIT_STATUS);
    // No system error text stands before the message, unlike the refusals below that come from a
    // failed system call.
    EXPECT_EQ(writing.errors, "severe (30): open failure, unit 13, file " + path + "\n");
    EXPECT_EQ(dir.Read("SHARED.DAT"), "EARLIER\r\n");
}

// A screen or keyboard that notes what the file holds when the run first uses it.
class ConsoleWatch : public std::streambuf {
public:
    // Only a reference to the directory is kept, so the ScratchDirectory must outlive the watch.
    ConsoleWatch(const ScratchDirectory& dir, std::string name, std::string input)
        : dir_(dir), name_(std::move(name)), input_(std::move(input)) {}
    // The starting text tells a console that was not touched from one that was used while the file
    // was still empty.
    std::string seen = "<console not used>";

private:
    void Note() {
        // Only the first use is noted; what reaches the file after that does not change seen.
        if (!used_) seen = dir_.Read(name_);
        used_ = true;
    }
    int_type underflow() override {
        Note();
        // The get area starts out null, so the first read lands here and is given the whole input.
        // A non-empty input is handed out again from its start once used up, so the end of input
        // is reported only when input_ is empty.
        if (gptr() == egptr() && !input_.empty()) {
            setg(input_.data(), input_.data(), input_.data() + input_.size());
            return traits_type::to_int_type(*gptr());
        }
        return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }
    // The text is dropped, but reporting all characters as taken keeps the stream from entering a
    // failed state.
    std::streamsize xsputn(const char*, std::streamsize count) override {
        Note();
        return count;
    }
    int_type overflow(int_type c) override {
        Note();
        // overflow may be called with the end-of-file value, and returning that would signal
        // failure; not_eof turns it into another value.
        return traits_type::not_eof(c);
    }
    const ScratchDirectory& dir_;
    std::string name_;
    std::string input_;
    bool used_ = false;
};

// Records written to a file are in it before the run next writes to the screen,
// waits for the keyboard, or ends, also by the failure stop.
TEST(ConnectUnit, RecordsReachTheFileBeforeTheConsoleOrTheEnd) {
    ScratchDirectory dir;
    const RecordFormat line = ParseLayout("(' RECORD',I2)");
    const std::string path = (dir / "OUT.DAT").string();
    {
        ConsoleWatch screen(dir, "OUT.DAT", "");
        std::ostream out(&screen);
        BindConsole(nullptr, &out, nullptr);
        ConnectUnit(UNIT, path, UnitMode::Write);
        FormattedWrite(UNIT, line, {Int(1)});
        // This write is the screen's first use, so seen shows whether record 1 had already left
        // the engine's buffers by then. The unit stays connected into the next block, where record
        // 2 goes behind it.
        FormattedWrite(SCREEN_UNIT, ParseLayout("(' QUESTION')"), {});
        // The binding is a plain pointer, so it is taken away before the stream and its buffer go
        // out of scope.
        BindConsole(nullptr, nullptr, nullptr);
        EXPECT_EQ(screen.seen, Records({" RECORD 1"}));
    }
    {
        ConsoleWatch keyboard(dir, "OUT.DAT", "answer\n");
        std::istream in(&keyboard);
        BindConsole(&in, nullptr, nullptr);
        FormattedWrite(UNIT, line, {Int(2)});
        // Even with an empty list the statement takes one record, which is what makes the run turn
        // to the keyboard.
        FormattedRead(KEYBOARD_UNIT, ParseLayout("(A1)"), {});
        BindConsole(nullptr, nullptr, nullptr);
        EXPECT_EQ(keyboard.seen, Records({" RECORD 1", " RECORD 2"}));
    }
    const auto ending = recordtest::RunUntilEnd([&] {
        FormattedWrite(UNIT, line, {Int(3)});
        // Unit 14 is not connected, so this read ends the run while unit 13 still has its third
        // record to deliver.
        FormattedRead(14, ParseLayout("(I1)"), {});
    });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(dir.Read("OUT.DAT"), Records({" RECORD 1", " RECORD 2", " RECORD 3"}));
}

TEST(ConnectUnit, ReadingLeavesTheFileAsItWas) {
    ScratchDirectory dir;
    dir.Write("IN.DAT", "A\r\nB\r\n");
    ConnectUnit(UNIT, (dir / "IN.DAT").string(), UnitMode::Read);
    // An empty format and list still use one record, so the file is really read and not merely
    // connected.
    FormattedRead(UNIT, ParseLayout("()"), {});
    DisconnectAllUnits();
    EXPECT_EQ(dir.Read("IN.DAT"), "A\r\nB\r\n");
}

TEST(ConnectUnit, NameIsTrimmedAndKeptAsFullPath) {
    ScratchDirectory dir;
    dir.Write("ITEMS.DAT", "first\n");
    InDirectory here(dir.path());
    ConnectUnit(UNIT, "   ITEMS.DAT            ", UnitMode::Read);
    // The expected path comes from current_path and not from dir.path(), since the two can differ
    // when the scratch directory is reached through a symbolic link.
    EXPECT_EQ(UnitFileName(UNIT), (std::filesystem::current_path() / "ITEMS.DAT").string());
    EXPECT_EQ(RemainingRecords(UNIT), std::vector<std::string>{"first"});
    DisconnectAllUnits();
}

TEST(ConnectUnit, SameFileKeepsItsPositionAnotherFileReplacesIt) {
    ScratchDirectory dir;
    dir.Write("ONE.DAT", "1\n2\n3\n");
    dir.Write("TWO.DAT", "x\n");
    std::string record;
    ConnectUnit(UNIT, (dir / "ONE.DAT").string(), UnitMode::Read);
    ASSERT_TRUE(ReadNextRecord(UNIT, record));
    // The two leading blanks make the name differ as text, so the comparison with the connected
    // file has to use the trimmed name. Reading "2" next, and not "1", shows that the position was
    // kept.
    ConnectUnit(UNIT, "  " + (dir / "ONE.DAT").string(), UnitMode::Read);
    ASSERT_TRUE(ReadNextRecord(UNIT, record));
    EXPECT_EQ(record, "2");
    // No disconnect comes first: naming another file is enough to drop ONE.DAT, and its remaining
    // record "3" does not appear.
    ConnectUnit(UNIT, (dir / "TWO.DAT").string(), UnitMode::Read);
    EXPECT_EQ(RemainingRecords(UNIT), std::vector<std::string>{"x"});
    DisconnectAllUnits();
}

// A missing file that is to be written is created empty; one that is only to be
// read is not created, and its connection ends the run naming the file.
TEST(ConnectUnit, MissingFileIsCreatedOnlyToBeWritten) {
    ScratchDirectory dir;
    const std::string path = (dir / "NEW.DAT").string();
    const auto reading = recordtest::RunUntilEnd([&] { ConnectUnit(12, path, UnitMode::Read); });
    EXPECT_FALSE(dir.Exists("NEW.DAT"));
    EXPECT_EQ(reading.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(reading.errors,
              std::string(std::strerror(ENOENT)) + "\nsevere (29): file not found, unit 12, file " + path + "\n");

    const auto writing = recordtest::RunUntilEnd([&] { ConnectUnit(UNIT, path, UnitMode::Write); });
    // Still the initial value of Ending, which means that the connection returned normally.
    EXPECT_EQ(writing.status, -1);
    EXPECT_TRUE(dir.Exists("NEW.DAT"));
    EXPECT_EQ(dir.Read("NEW.DAT"), "");
}

// Connecting for writing succeeds on a read-only file and its records can be read; the failure
// comes only with the first record written. The system error is then EBADF, as for a write on a
// descriptor opened for reading, and not EACCES.
TEST(ConnectUnit, ReadOnlyFileCanBeReadButNotWritten) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ScratchDirectory dir;
    dir.Write("RO.DAT", "kept\n");
    chmod((dir / "RO.DAT").c_str(), 0444);
    const std::string path = (dir / "RO.DAT").string();
    std::vector<std::string> records;
    const auto ending = recordtest::RunUntilEnd([&] {
        ConnectUnit(UNIT, path, UnitMode::Write);
        records = RemainingRecords(UNIT);
        FormattedWrite(UNIT, ParseLayout("('X')"), {});
    });
    EXPECT_EQ(records, std::vector<std::string>{"kept"});
    EXPECT_EQ(ending.errors, std::string(std::strerror(EBADF)) + "\nsevere (38): error during write, unit 13, file " +
                                 path + "\n");
    EXPECT_EQ(dir.Read("RO.DAT"), "kept\n");
}

// The write mode creates a missing file but not a missing directory above it, so the first name
// still gives message 29. The second name exists but is a directory, which gives message 30.
TEST(ConnectUnit, RefusedConnectionsEndTheRunWithTheirMessages) {
    ScratchDirectory dir;
    std::filesystem::create_directory(dir / "sub");
    const std::string base = dir.path().string() + "/";
    struct Case {
        std::string name;
        std::string errors;
    };
    std::vector<Case> cases = {
        {base + "missing/ITEMS.DAT", std::string(std::strerror(ENOENT)) + "\nsevere (29): file not found, unit 13, file " +
                                         base + "missing/ITEMS.DAT\n"},
        {base + "sub", std::string(std::strerror(EISDIR)) + "\nsevere (30): open failure, unit 13, file " + base + "sub\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ending = recordtest::RunUntilEnd([&] { ConnectUnit(UNIT, c.name, UnitMode::Write); });
        EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
        EXPECT_EQ(ending.errors, c.errors);
    }
}

TEST(ConnectUnit, NewFileInALockedDirectoryIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ScratchDirectory dir;
    std::filesystem::create_directory(dir / "locked");
    // Mode 0500 lets the owner list and enter the directory but not add an entry to it, so
    // creating the file fails with EACCES.
    chmod((dir / "locked").c_str(), 0500);
    const std::string path = (dir / "locked/NEW.DAT").string();
    const auto ending = recordtest::RunUntilEnd([&] { ConnectUnit(UNIT, path, UnitMode::Write); });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, std::string(std::strerror(EACCES)) +
                                 "\nsevere (9): permission to access file denied, unit 13, file " + path + "\n");
    EXPECT_FALSE(dir.Exists("locked/NEW.DAT"));
}

// A unit written is refused on a file that the run has read or written through
// another unit, under any name and after that unit is disconnected, before the
// file is cut off; the same unit may connect its own file again, and the next
// run starts afresh.
TEST(ConnectUnit, OutputNeverOverwritesAFileTheRunUsedThroughAnotherUnit) {
    ScratchDirectory dir;
    dir.Write("IN.DAT", "kept\r\n");
    // Both names lead to the same file on disk, so comparing paths would not reveal that ALIAS.DAT
    // is the file read as IN.DAT.
    std::filesystem::create_hard_link(dir / "IN.DAT", dir / "ALIAS.DAT");
    const std::string in = (dir / "IN.DAT").string();
    const std::string alias = (dir / "ALIAS.DAT").string();
    const std::string out = (dir / "OUT.DAT").string();
    const RecordFormat line = ParseLayout("('NEW')");

    auto ending = recordtest::RunUntilEnd([&] {
        ConnectUnit(12, in, UnitMode::Read);
        // The use by unit 12 still counts after this disconnect, which is why the next connection
        // is refused.
        DisconnectUnit(12);
        ConnectUnit(UNIT, alias, UnitMode::Write);
    });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (30): open failure, unit 13, file " + alias + "\n");
    EXPECT_EQ(dir.Read("IN.DAT"), "kept\r\n");

    bool reconnected = false;
    std::vector<std::string> readBack;
    ending = recordtest::RunUntilEnd([&] {
        // The second pass starts again at the beginning of the file, so OUT.DAT holds a single
        // "NEW" at the end and not two.
        for (int pass = 0; pass < 2; ++pass) {
            ConnectUnit(UNIT, out, UnitMode::Write);
            FormattedWrite(UNIT, line, {});
            DisconnectUnit(UNIT);
        }
        // Set only after both passes, so the checks can tell the intended refusal of unit 15 from
        // an earlier end of the run.
        reconnected = true;
        // Reading a file that another unit has written is allowed; only a further unit that wants
        // to write it is refused.
        ConnectUnit(14, out, UnitMode::Read);
        readBack = RemainingRecords(14);
        DisconnectUnit(14);
        ConnectUnit(15, out, UnitMode::Write);
    });
    EXPECT_TRUE(reconnected);
    EXPECT_EQ(readBack, std::vector<std::string>{"NEW"});
    EXPECT_EQ(ending.errors, "severe (30): open failure, unit 15, file " + out + "\n");
    EXPECT_EQ(dir.Read("OUT.DAT"), "NEW\r\n");

    // The same unit and the same file on disk as in the first refusal. It connects now because the
    // clean-up in RunUntilEnd has also cleared the note of which unit used which file.
    ending = recordtest::RunUntilEnd([&] { ConnectUnit(UNIT, in, UnitMode::Write); });
    EXPECT_EQ(ending.status, -1);
    EXPECT_EQ(ending.errors, "");
}

// A unit connected with WriteExclusive is refused while another holder has the
// file locked, and the file keeps what it held; once the lock is gone it connects.
TEST(ConnectUnit, ExclusiveConnectionIsRefusedWhileAnotherHoldsTheFile) {
    ScratchDirectory dir;
    dir.Write("KOV.LIS", "EARLIER RUN\r\n");
    const std::string path = (dir / "KOV.LIS").string();
    // An flock lock belongs to the open file description, not to the process, so the engine's own
    // open of the same path conflicts with this one and no second process is needed.
    const int holder = open(path.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const auto refused = recordtest::RunUntilEnd([&] {
        ConnectUnit(9, path, UnitMode::WriteExclusive);
        FormattedWrite(9, ParseLayout("('NEW')"), {});
    });
    // No duplicate of this descriptor exists, so closing it releases the lock for the second
    // attempt.
    close(holder);
    EXPECT_EQ(refused.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(refused.errors, "severe (30): open failure, unit 9, file " + path + "\n");
    EXPECT_EQ(dir.Read("KOV.LIS"), "EARLIER RUN\r\n");

    const auto connected = recordtest::RunUntilEnd([&] {
        ConnectUnit(9, path, UnitMode::WriteExclusive);
        FormattedWrite(9, ParseLayout("('NEW')"), {});
    });
    EXPECT_EQ(connected.errors, "");
    EXPECT_EQ(dir.Read("KOV.LIS"), "NEW\r\n");
}

// A blank name names no file; of a long name only the first 256 characters are
// used, which here make one name component too long for the file system.
TEST(ConnectUnit, BlankAndOverlongNames) {
    ScratchDirectory dir;
    InDirectory here(dir.path());
    const std::string directory = std::filesystem::current_path().string() + "/";
    // The blank name trims to nothing, and the full path in the message is then just the directory
    // with its slash.
    auto ending = recordtest::RunUntilEnd([&] { ConnectUnit(UNIT, "        ", UnitMode::Read); });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (29): file not found, unit 13, file " + directory + "\n");

    // The blanks go before the 256 characters are counted: 300 letters are cut to 256. Cutting
    // first would leave only 254 letters and a different name in the message.
    ending = recordtest::RunUntilEnd([&] { ConnectUnit(UNIT, "  " + std::string(300, 'n'), UnitMode::Read); });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, std::string(std::strerror(ENAMETOOLONG)) +
                                 "\nsevere (43): file name specification error, unit 13, file " + directory +
                                 std::string(256, 'n') + "\n");
}

TEST(ReadNextRecord, LineEndsAndEndOfInput) {
    struct Case {
        std::string content;
        std::vector<std::string> records;
    };
    // An empty line is a record of its own: "\n\r\n \r\n" gives two empty records and one blank.
    // The last literal with character 26 is written in two pieces because B is a hexadecimal digit
    // and would otherwise be taken into the escape.
    const std::vector<Case> cases = {
        {"A\r\nB\nC", {"A", "B", "C"}},          // CR LF, LF, and a last line without a line end
        {"\n\r\n \r\n", {"", "", " "}},
        {"A\rB\r\n", {"A\rB"}},                  // only the CR before the LF is dropped
        {"A\n\x1A\nB\n", {"A"}},                 // a line of only character 26 ends the input
        {"A\n\x1A\r\n", {"A"}},
        {"A\n\x1A" "B\n", {"A", "\x1A" "B"}},
        {"", {}},
    };
    ScratchDirectory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        dir.Write("IN.DAT", c.content);
        ConnectUnit(UNIT, (dir / "IN.DAT").string(), UnitMode::Read);
        EXPECT_EQ(RemainingRecords(UNIT), c.records);
        std::string record;
        EXPECT_FALSE(ReadNextRecord(UNIT, record));   // the end stays the end
        // The next case rewrites the same path, and connecting a file that is still connected
        // would keep the old position at its end.
        DisconnectUnit(UNIT);
    }
    DisconnectAllUnits();
}

TEST(ReadNextRecord, LongFileIsReadRecordByRecord) {
    ScratchDirectory dir;
    std::string content;
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back(std::string(static_cast<std::size_t>(i % 37), 'x') + std::to_string(i));
        content += lines.back() + "\r\n";
    }
    dir.Write("BIG.DAT", content);
    ConnectUnit(UNIT, (dir / "BIG.DAT").string(), UnitMode::Read);
    EXPECT_EQ(RemainingRecords(UNIT), lines);
    DisconnectAllUnits();
}

// A line may hold MAX_LINE_CHARACTERS characters before its line end (of which
// MAX_RECORD_LENGTH are kept); one more ends the run, from a file and from the
// keyboard alike.
TEST(ReadNextRecord, LineLongerThanTheBoundEndsTheRun) {
    const std::string longest(static_cast<std::size_t>(MAX_LINE_CHARACTERS), 'x');
    const std::string kept(static_cast<std::size_t>(MAX_RECORD_LENGTH), 'x');
    ScratchDirectory dir;
    // The record "next" shows that the part of the first line beyond MAX_RECORD_LENGTH is consumed
    // with it and does not come back as a record. The third line is one character over the bound.
    dir.Write("IN.DAT", longest + "\nnext\n" + longest + "x\n");
    std::vector<std::string> records;
    // Appends to the outer list, so the records read before the run ends survive the exception.
    const auto readAll = [&](std::int32_t unit) {
        std::string record;
        while (ReadNextRecord(unit, record)) records.push_back(record);
    };
    auto ending = recordtest::RunUntilEnd([&] {
        ConnectUnit(UNIT, (dir / "IN.DAT").string(), UnitMode::Read);
        readAll(UNIT);
    });
    // Compared inside EXPECT_TRUE so that a failure reports the number of records and does not
    // print the very long lines.
    EXPECT_TRUE(records == (std::vector<std::string>{kept, "next"})) << records.size() << " records";
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (66): input record too long, unit 13, file " + (dir / "IN.DAT").string() + "\n");

    // The overlong line has no line end, so the bound has to hold for a last line that is cut
    // short by the end of input too.
    std::istringstream keyboard(longest + "\n" + longest + "x");
    records.clear();
    // The stream is passed as an argument because RunUntilEnd sets the console binding itself and
    // would replace one made beforehand.
    ending = recordtest::RunUntilEnd([&] { readAll(KEYBOARD_UNIT); }, &keyboard);
    EXPECT_TRUE(records == std::vector<std::string>{kept}) << records.size() << " records";
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (66): input record too long, unit 5, file CONIN$\n");
}

// The line holding only character 26 ends the keyboard input as it does a file, so "never" is not
// delivered. The two console names do not depend on a binding: they are asked for after it is
// gone.
TEST(ReadNextRecord, KeyboardLinesAndTheirEnd) {
    std::istringstream keyboard("12\r\nsecond\n\x1A\nnever");
    BindConsole(&keyboard, nullptr, nullptr);
    EXPECT_EQ(RemainingRecords(KEYBOARD_UNIT), (std::vector<std::string>{"12", "second"}));
    BindConsole(nullptr, nullptr, nullptr);
    EXPECT_EQ(UnitFileName(KEYBOARD_UNIT), "CONIN$");
    EXPECT_EQ(UnitFileName(SCREEN_UNIT), "CONOUT$");
}

// The blank at the start of the text and the one behind "N=" both reach the screen; neither is
// used up or trimmed before the line end.
TEST(FormattedWrite, ScreenRecordsEndInCarriageReturnLineFeed) {
    std::ostringstream screen;
    BindConsole(nullptr, &screen, nullptr);
    FormattedWrite(SCREEN_UNIT, ParseLayout("(' ENTER NUMBER OF ABILITY SCALE POINTS N= ')"), {});
    BindConsole(nullptr, nullptr, nullptr);
    EXPECT_EQ(screen.str(), " ENTER NUMBER OF ABILITY SCALE POINTS N= \r\n");
}

// The records an input statement uses, whatever its fields hold: one at the
// start even with an empty list, one more for each "/" and each reversion.
TEST(FormattedRead, StatementsConsumeRecords) {
    struct Case {
        std::string format;
        std::int32_t values;
        std::string nextRecord;
    };
    // With "(//I1)" and no values, one record is taken at the start and one for each slash, three
    // in all, so "4" is next. "(2I1)" with three values fills two from the first record, reverts
    // once for the third, and leaves "3". The last format moves far between columns but has no
    // slash and no reversion, so it uses one record.
    const std::vector<Case> cases = {
        {"(I1)", 0, "2"},
        {"(/)", 0, "3"},
        {"(//I1)", 0, "4"},
        {"(I1)", 3, "4"},
        {"(I1,/,I1)", 2, "3"},
        {"(2I1)", 3, "3"},
        {"(5(TR30000),I1,2(TL32000),I1,T32000,'ABC',I1)", 3, "2"},   // far columns are safe
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Connecting again replaces the records of the previous case, so each case starts at "1".
        ConnectMemoryUnit(UNIT, {"1", "2", "3", "4", "5"});
        std::int32_t values[3] = {};
        FormattedRead(UNIT, ParseLayout(c.format), {IntArray(values, c.values)});
        std::string record;
        // The record that follows the statement tells how many it used; the values themselves are
        // not checked.
        ASSERT_TRUE(ReadNextRecord(UNIT, record));
        EXPECT_EQ(record, c.nextRecord);
    }
    DisconnectAllUnits();
}

TEST(FormattedRead, EndOfRecordsAndUnconnectedUnitsEndTheRun) {
    auto ending = recordtest::RunUntilEnd([] {
        // The only record is taken at the start of the statement and the slash asks for a second.
        // The name given here takes the place of a file name in the message.
        ConnectMemoryUnit(UNIT, {"1"}, "ITEMS");
        FormattedRead(UNIT, ParseLayout("(/I1)"), {});
    });
    EXPECT_EQ(ending.status, FAILURE_EXIT_STATUS);
    EXPECT_EQ(ending.errors, "severe (24): end-of-file during read, unit 13, file ITEMS\n");

    std::istringstream keyboard("");
    ending = recordtest::RunUntilEnd([&] { FormattedRead(KEYBOARD_UNIT, ParseLayout("(I5)"), {}); }, &keyboard);
    EXPECT_EQ(ending.errors, "severe (24): end-of-file during read, unit 5, file CONIN$\n");

    // A unit without a connection has no name, so the message ends in a blank after "file". Reads
    // give number 39 and writes number 38.
    ending = recordtest::RunUntilEnd([] { FormattedRead(14, ParseLayout("(I1)"), {}); });
    EXPECT_EQ(ending.errors, "severe (39): error during read, unit 14, file \n");
    ending = recordtest::RunUntilEnd([] { FormattedWrite(15, ParseLayout("(I1)"), {}); });
    EXPECT_EQ(ending.errors, "severe (38): error during write, unit 15, file \n");
}

// The slash in the format splits one statement into two records, which can still be fetched after
// the disconnect. They are dropped only when the unit is connected to a new, here empty, list.
TEST(MemoryUnit, RecordsWrittenOutliveTheConnection) {
    ConnectMemoryUnit(UNIT, {});
    FormattedWrite(UNIT, ParseLayout("('A'/'B')"), {});
    DisconnectAllUnits();
    EXPECT_EQ(MemoryUnitRecords(UNIT), (std::vector<std::string>{"A", "B"}));
    ConnectMemoryUnit(UNIT, {});
    EXPECT_TRUE(MemoryUnitRecords(UNIT).empty());
    DisconnectAllUnits();
}

}  // namespace
