// Units, record formats and their editing: the parsed form of a format, the item
// references that callers hand to a statement, the procedures that connect units,
// write and read records, and the two ways a run ends.
#pragma once

#include <cstdint>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/failure_messages.h"

// The console: the keyboard is read on unit 5, the screen written on unit 6.
constexpr std::int32_t KEYBOARD_UNIT = 5;
constexpr std::int32_t SCREEN_UNIT = 6;

// Exit status of the failure stop.
constexpr std::int32_t FAILURE_EXIT_STATUS = 1;

// Limits of the format engine. Deeper nesting of groups, and widths, counts or
// scale factors above MAX_FORMAT_NUMBER, are syntax errors. Columns stop at
// MAX_RECORD_LENGTH: characters of an input line beyond it are not kept, and
// output characters beyond it are not written.
constexpr std::int32_t MAX_FORMAT_DEPTH = 16;
constexpr std::int32_t MAX_FORMAT_NUMBER = 32767;
constexpr std::int32_t MAX_RECORD_LENGTH = 65536;
// The most characters an input line may hold before its line end. No text file
// of a run comes near it; a source that never ends a line (the zero device, say)
// would otherwise be read for ever, so beyond it the read ends the run.
constexpr std::int64_t MAX_LINE_CHARACTERS = 16 * 1024 * 1024;
// The most items a statement may pass over without moving a value or a record:
// groups repeated without a data descriptor, such as (20000(20000(1X))), would
// otherwise keep a read busy for hours. Beyond it the run ends as for a format
// that loops without end.
constexpr std::int64_t MAX_FORMAT_STEPS = 1000000;

// ---------------------------------------------------------------------------
// Parsed formats

enum class FormatItemKind : std::int32_t {
    GroupOpen,      // "(" : repeat, match = index of its ")"
    GroupClose,     // ")" : match = index of its "("
    Integer,        // Iw
    Fixed,          // Fw.d
    Exponent,       // Ew.d
    DoubleExponent, // Dw.d
    General,        // Gw.d
    Text,           // Aw, or A (width -1)
    Skip,           // nX (width = n)
    Tab,            // Tc (width = c)
    TabLeft,        // TLc
    TabRight,       // TRc
    RecordEnd,      // "/" (repeat = r)
    Colon,          // ":"
    Scale,          // kP (scale = k)
    BlankNull,      // BN
    BlankZero,      // BZ
    SignDefault,    // S
    SignPlus,       // SP
    SignSuppress,   // SS
    Literal,        // 'text' or "text"
};

struct FormatItem {
    FormatItemKind kind = FormatItemKind::Literal;
    std::int32_t repeat = 1;
    std::int32_t width = -1;
    std::int32_t digits = 0;
    std::int32_t scale = 0;
    std::int32_t match = -1;
    std::int32_t offset = 0;    // where the item begins in the format text
    std::string text;           // a literal's characters, delimiters removed
};

// items[0] is the outer "(" and items.back() the final ")".
struct RecordFormat {
    std::vector<FormatItem> items;
    std::int32_t reversionIndex = 0;   // the "(" at which format reversion resumes
    std::string text;                  // the format as given
};

// Parses a format. Returns false with errorOffset (0-based, into text) at the
// character where the syntax breaks.
bool ParseRecordFormat(std::string_view text, RecordFormat& format, std::int32_t& errorOffset);

// Parses one of the system's own constant layouts; these are correct by
// construction, so a syntax error is a fault of the program and aborts it.
RecordFormat ParseLayout(std::string_view text);

// One of the system's own constant layouts: its text, built in at compile time,
// parsed by the first statement that uses it and kept for the rest of the run,
// so that a layout a run never writes costs nothing at start-up.
struct Layout {
    std::string_view text;
    mutable const RecordFormat* parsed = nullptr;

    // The parsed layout (ParseLayout on first use).
    operator const RecordFormat&() const;
};

// ---------------------------------------------------------------------------
// Item references: what a statement reads into or writes from. Arrays are one
// reference with an element count and are taken element by element.

enum class ItemKind : std::int32_t { Integer, Real, Text };

struct ItemRef {
    ItemKind kind = ItemKind::Integer;
    void* address = nullptr;
    std::int32_t count = 1;    // elements
    std::int32_t length = 0;   // characters of one text element
};

// Output takes the referenced values as they are; input stores through the
// reference, so it must name a modifiable object.
inline ItemRef Int(const std::int32_t& v) { return {ItemKind::Integer, const_cast<std::int32_t*>(&v), 1, 0}; }
inline ItemRef Real(const float& v) { return {ItemKind::Real, const_cast<float*>(&v), 1, 0}; }
// A fixed text field of N characters.
template <std::size_t N>
inline ItemRef Text(const std::array<char, N>& t) {
    return {ItemKind::Text, const_cast<char*>(t.data()), 1, static_cast<std::int32_t>(N)};
}
inline ItemRef Text(const char* p, std::int32_t length) { return {ItemKind::Text, const_cast<char*>(p), 1, length}; }
inline ItemRef IntArray(const std::int32_t* p, std::int32_t count) { return {ItemKind::Integer, const_cast<std::int32_t*>(p), count, 0}; }
inline ItemRef RealArray(const float* p, std::int32_t count) { return {ItemKind::Real, const_cast<float*>(p), count, 0}; }
inline ItemRef TextArray(const char* p, std::int32_t count, std::int32_t length) {
    return {ItemKind::Text, const_cast<char*>(p), count, length};
}

// ---------------------------------------------------------------------------
// Units and statements

// What a run does with a connected file. A file that is only read is opened for
// reading alone and must exist. A file that is written is created when missing
// and opened for reading and writing, or for reading only when writing is
// refused; it is cut off where the first record is written, just before that
// record, so that old and new records are never mixed in it. WriteExclusive
// also holds an exclusive advisory lock on the file until it is disconnected
// (or, under HoldExclusiveLocks, until ReleaseHeldLocks), so that a second
// process connecting the same file so is refused.
enum class UnitMode : std::int32_t { Read, Write, WriteExclusive };

// Connects unit to the named file with status "UNKNOWN": blanks around the name
// removed, an existing file opened at its beginning, the rest as mode says. Ends
// the run with the failure stop when the file cannot be connected: message 29
// when a file to be read does not exist; message 30 when the file is a file on
// disk already connected to another unit, when a file to be written is a file on
// disk that this run has connected to another unit before or that a console
// stream is connected to (nothing of it is cut off), when the file is one that
// ReserveFiles keeps from the units (nothing of it is read or cut off), or when
// another process holds the lock of WriteExclusive.
void ConnectUnit(std::int32_t unit, std::string_view name, UnitMode mode);

// Keeps the named files from every unit of the run: the files the program
// writes itself after the run (the report files). A unit connected to one of
// them ends the run with message 30. DisconnectAllUnits forgets them.
void ReserveFiles(const std::vector<std::string>& fileNames);

// From now on the lock of a unit connected with WriteExclusive outlasts its
// disconnection, until ReleaseHeldLocks (or the program's end): the files the
// program writes after the run are part of the run for another process.
void HoldExclusiveLocks();
void ReleaseHeldLocks();

// True when the two names, relative to the current directory, name one file.
bool SameFile(const std::string& first, const std::string& second);

// Disconnects unit, keeping the file. Returns false, with osError set to the
// operating system's error number, when closing failed; disconnecting a unit
// that is not connected succeeds.
bool DisconnectUnit(std::int32_t unit, std::int32_t& osError);
bool DisconnectUnit(std::int32_t unit);

// Disconnects and keeps every connected unit (the end of a run); the files the
// run has connected are forgotten, so that the next run starts afresh.
void DisconnectAllUnits();

// Routes the keyboard (unit 5), the screen (unit 6) and the standard error output
// to the given streams; nullptr selects the process's own. Tests use this to run
// whole runs in-process. A screen whose reader has gone (a pipe, EPIPE) is
// treated as a closed one: what is written to it from then on is discarded.
void BindConsole(std::istream* keyboard, std::ostream* screen, std::ostream* errors);

// Test hooks: connects unit to records held in memory instead of a file. Reads
// take inputRecords in order; records written are kept and returned by
// MemoryUnitRecords (without their line ends).
void ConnectMemoryUnit(std::int32_t unit, std::vector<std::string> inputRecords, std::string name = "MEMORY");
std::vector<std::string> MemoryUnitRecords(std::int32_t unit);

// The full path name of a connected unit, as used in messages.
std::string UnitFileName(std::int32_t unit);

// Builds records from the values under the format and writes each completed
// record, followed by CR LF, at once.
void FormattedWrite(std::int32_t unit, const RecordFormat& format, std::span<const ItemRef> items);
inline void FormattedWrite(std::int32_t unit, const RecordFormat& format, std::initializer_list<ItemRef> items) {
    FormattedWrite(unit, format, std::span<const ItemRef>(items.begin(), items.size()));
}

// Reads one or more records of the unit and stores the values into the items
// under the format. Ends the run with the failure stop at the end of input, on a
// refused read and on an editing failure.
void FormattedRead(std::int32_t unit, const RecordFormat& format, std::span<const ItemRef> items);
inline void FormattedRead(std::int32_t unit, const RecordFormat& format, std::initializer_list<ItemRef> items) {
    FormattedRead(unit, format, std::span<const ItemRef>(items.begin(), items.size()));
}

// A format typed by the user, parsed at the first read statement that uses it
// and kept by the caller for the statements after it.
struct TypedFormat {
    std::string text;
    bool parsed = false;
    bool accepted = false;
    std::int32_t errorOffset = 0;
    RecordFormat format;
};

// The typed text, not yet parsed.
TypedFormat TypedFormatOf(std::string_view text);

// The same as FormattedRead under a typed format; a syntax error ends the run
// with messages 58 and 62 at this statement.
void FormattedReadTyped(std::int32_t unit, TypedFormat& format, std::span<const ItemRef> items);
inline void FormattedReadTyped(std::int32_t unit, TypedFormat& format, std::initializer_list<ItemRef> items) {
    FormattedReadTyped(unit, format, std::span<const ItemRef>(items.begin(), items.size()));
}
// A typed text used by one statement only.
void FormattedReadTyped(std::int32_t unit, std::string_view formatText, std::span<const ItemRef> items);
inline void FormattedReadTyped(std::int32_t unit, std::string_view formatText, std::initializer_list<ItemRef> items) {
    FormattedReadTyped(unit, formatText, std::span<const ItemRef>(items.begin(), items.size()));
}

// ---------------------------------------------------------------------------
// How a run ends

// Thrown by both ends of a run and caught by the program's entry, which then
// disconnects every unit and returns exitStatus.
struct RunEnd {
    std::int32_t exitStatus = 0;
};

// The failure stop: writes the operating system's description of osError when it
// is non-zero, then "severe (N): text" with the unit and its file, to the
// standard error output, and ends the run with a non-zero status.
[[noreturn]] void FailureStop(FailureMessage message, std::int32_t unit, std::int32_t osError = 0);

// The failure stop with the file name given, for a file that no unit holds (yet):
// a connection that fails before the unit holds the file, or a file of the
// program's own beside the run.
[[noreturn]] void FailureStopNamed(FailureMessage message, std::int32_t unit, std::string_view fileName,
                                   std::int32_t osError);

// The full path name of a file named relative to the current directory, as the
// failure messages show it.
std::string FullPathName(std::string_view name);

// The message of the failure stop for an open, a create or a rename that the
// operating system refused with errno error.
FailureMessage OpenFailureMessage(int error);

// The failure line of an end that no unit caused (memory exhausted, a fault
// reported by the language's library): "severe (N): text" with %s the cause.
// Writes it to the standard error output; the caller ends the run.
void ReportUnitlessFailure(FailureMessage message, std::string_view cause);

// The normal end (status 0), or an early stop that ends the run without its
// results (a non-zero status). Writes nothing.
[[noreturn]] void StopRun(std::int32_t exitStatus = 0);

// Writes message and a line end to the screen, then waits for an empty line on
// the keyboard; any other line shows the message again. At the end of keyboard
// input the pause ends and the run goes on.
void PauseRun(std::string_view message);

// Writes one line of text, followed by a line end, to the standard error output.
void WriteErrorLine(std::string_view text);
