// The unit table: the console on units 5 and 6, named files connected with
// status "UNKNOWN", records held in memory for tests; reading and writing whole
// records on them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "recordio/record_format.h"
#include "recordio/units.h"
#include "platform/utf8_path.h"

namespace {

constexpr std::int32_t UNIT_COUNT = 100;             // units 0 to 99
constexpr std::size_t MAX_NAME_LENGTH = 256;         // characters of a file name that are used
constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;
constexpr char END_OF_INPUT = '\x1A';                // a line holding only this ends the input

enum class Connection { None, File, Memory };

struct UnitConnection {
    Connection connection = Connection::None;
    std::string path;                 // full path name, for messages
    int fd = -1;
    bool writable = false;
    bool cutPending = false;          // the file is cut off where its first record is written
    bool atEnd = false;               // no record left to read
    std::unique_ptr<char[]> buffer;   // read-ahead of a file
    std::size_t bufferNext = 0;
    std::size_t bufferEnd = 0;
    std::vector<std::string> inputRecords;
    std::size_t nextInput = 0;
};

// A file on disk that the run has connected, and the unit it was connected to.
struct ConnectedFile {
    FileIdentity identity;
    std::int32_t unit = 0;
};

// A name with its absolute form and, where its directories exist, its form
// with every link resolved: worked out once for a name compared many times.
struct ResolvedName {
    std::string name;
    std::filesystem::path absolute;
    std::filesystem::path resolved;
    bool resolvedKnown = false;
};

ResolvedName ResolveName(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    ResolvedName resolved{name, fs::absolute(Utf8Path(name), error).lexically_normal(), {}, false};
    resolved.resolved = fs::weakly_canonical(resolved.absolute, error);
    resolved.resolvedKnown = !error;
    return resolved;
}

// Subtle: one file may be spelled in many ways (./a, ../dir/a, a symbolic link,
// a second hard link). Two names are one file when their absolute forms are
// spelt alike (on Windows without regard to case) as they stand or after
// resolving the directories that exist, or when both exist and are the same
// device and inode.
bool SameResolvedFile(const ResolvedName& first, const ResolvedName& second) {
    if (SameSpelling(Utf8String(first.absolute), Utf8String(second.absolute))) return true;
    if (first.resolvedKnown && second.resolvedKnown &&
        SameSpelling(Utf8String(first.resolved), Utf8String(second.resolved))) {
        return true;
    }
    return IsSameFile(NamedFileIdentity(first.name), NamedFileIdentity(second.name));
}

struct UnitTable {
    UnitConnection units[UNIT_COUNT];
    // Every file on disk connected since the run began, kept after its unit is
    // disconnected, so that no unit writes over a file that the run has read or
    // written through another.
    std::vector<ConnectedFile> connectedFiles;
    // Records written to a memory unit stay here after it is disconnected, until
    // the unit is connected to memory again.
    std::vector<std::string> memoryOutput[UNIT_COUNT];
    std::istream* keyboard = nullptr;
    std::ostream* screen = nullptr;
    std::ostream* errors = nullptr;
    bool keyboardEnded = false;       // the keyboard gave its end-of-input line
    bool screenGone = false;          // the screen's reader has gone: its records are discarded
    // Files that no unit may connect (ReserveFiles), their names resolved once.
    std::vector<ResolvedName> reservedFiles;
    // Under HoldExclusiveLocks, a second descriptor of each file locked by
    // WriteExclusive: the lock stays while one of them is open.
    bool holdLocks = false;
    std::vector<int> heldLocks;
};

UnitTable& Table() {
    static UnitTable table;
    return table;
}

UnitConnection* FindUnit(std::int32_t unit) {
    if (unit < 0 || unit >= UNIT_COUNT) return nullptr;
    return &Table().units[unit];
}

bool IsConsoleUnit(std::int32_t unit) { return unit == KEYBOARD_UNIT || unit == SCREEN_UNIT; }

std::istream& Keyboard() { return Table().keyboard ? *Table().keyboard : std::cin; }
std::ostream& Screen() { return Table().screen ? *Table().screen : std::cout; }

// True when the unit's open file is the file described by named.
bool IsConnectedTo(const UnitConnection& u, const FileIdentity& named) {
    return IsSameFile(OpenFileIdentity(u.fd), named);
}

// True when the file described by named is one that this run has connected to a
// unit other than unit, or one that the standard input, output or error output
// is connected to.
bool IsFileOfAnotherUse(std::int32_t unit, const FileIdentity& named) {
    for (const ConnectedFile& file : Table().connectedFiles) {
        if (file.unit != unit && IsSameFile(file.identity, named)) return true;
    }
    for (int stream = 0; stream <= 2; ++stream) {
        if (IsSameFile(OpenFileIdentity(stream), named)) return true;
    }
    return false;
}

void RememberConnectedFile(std::int32_t unit, const FileIdentity& opened) {
    for (const ConnectedFile& file : Table().connectedFiles) {
        if (file.unit == unit && IsSameFile(file.identity, opened)) return;
    }
    Table().connectedFiles.push_back({opened, unit});
}

// Closes the connection; the file stays. Returns false with osError when the
// operating system refuses the close.
bool CloseConnection(UnitConnection& u, std::int32_t& osError) {
    osError = 0;
    bool closed = true;
    if (u.connection == Connection::File) closed = CloseFile(u.fd, osError);
    u = UnitConnection{};
    return closed;
}

// Reads the next line of a file into record: LF ends it, a CR just before the LF
// is dropped, a last line without LF still counts.
bool ReadFileRecord(std::int32_t unit, UnitConnection& u, std::string& record) {
    record.clear();
    if (u.atEnd) return false;
    bool anyCharacter = false;
    bool lineEnded = false;
    std::int64_t lineCharacters = 0;
    while (!lineEnded) {
        if (u.bufferNext == u.bufferEnd) {
            std::size_t got = 0;
            std::int32_t osError = 0;
            if (!ReadSome(u.fd, u.buffer.get(), READ_BUFFER_SIZE, got, osError)) {
                FailureStop(FailureMessage::ReadError, unit, osError);
            }
            if (got == 0) break;
            u.bufferNext = 0;
            u.bufferEnd = got;
        }
        anyCharacter = true;
        const char* begin = u.buffer.get() + u.bufferNext;
        const std::size_t available = u.bufferEnd - u.bufferNext;
        const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', available));
        const std::size_t take = lineFeed ? static_cast<std::size_t>(lineFeed - begin) : available;
        lineCharacters += static_cast<std::int64_t>(take);
        if (lineCharacters > MAX_LINE_CHARACTERS) FailureStop(FailureMessage::RecordTooLong, unit);
        // Characters beyond the longest record are not kept.
        const std::size_t room = static_cast<std::size_t>(MAX_RECORD_LENGTH) - record.size();
        record.append(begin, std::min(take, room));
        u.bufferNext += lineFeed ? take + 1 : take;
        lineEnded = lineFeed != nullptr;
    }
    if (!anyCharacter) {
        u.atEnd = true;
        return false;
    }
    if (lineEnded && !record.empty() && record.back() == '\r') record.pop_back();
    return true;
}

// Keyboard lines end the same way as file lines; characters beyond the longest
// record are not kept, and a line longer than MAX_LINE_CHARACTERS ends the run.
bool ReadKeyboardRecord(std::int32_t unit, std::string& record) {
    record.clear();
    if (Table().keyboardEnded) return false;
    std::istream& in = Keyboard();
    errno = 0;
    bool anyCharacter = false;
    bool lineEnded = false;
    std::int64_t lineCharacters = 0;
    char c = 0;
    while (in.get(c)) {
        anyCharacter = true;
        if (c == '\n') {
            lineEnded = true;
            break;
        }
        if (++lineCharacters > MAX_LINE_CHARACTERS) FailureStop(FailureMessage::RecordTooLong, unit);
        if (record.size() < static_cast<std::size_t>(MAX_RECORD_LENGTH)) record += c;
    }
    if (in.bad()) FailureStop(FailureMessage::ReadError, unit, errno);
    if (!anyCharacter) return false;
    if (lineEnded && !record.empty() && record.back() == '\r') record.pop_back();
    return true;
}

// Ends the run with message 38 when the record, or the records held back with
// it, cannot be written.
void WriteFileRecord(std::int32_t unit, UnitConnection& u, std::string_view record) {
    // Read-ahead beyond the current record is given back, so the record goes
    // where the reading stands.
    std::int32_t osError = 0;
    if (u.bufferNext < u.bufferEnd) {
        if (!StepBack(u.fd, static_cast<std::int64_t>(u.bufferEnd - u.bufferNext), osError)) {
            FailureStop(FailureMessage::WriteError, unit, osError);
        }
        u.bufferNext = u.bufferEnd = 0;
    }
    // Cut off before the first record, not behind it: a run ended between the
    // two would leave the new record in front of the old ones. A file opened
    // for reading only is not cut: its write is refused as such.
    if (u.cutPending && u.writable) {
        u.cutPending = false;
        if (!CutAtPosition(u.fd, osError)) FailureStop(FailureMessage::WriteError, unit, osError);
    }
    std::string line;
    line.reserve(record.size() + 2);
    line.append(record);
    line += "\r\n";
    if (!WriteAll(u.fd, line, osError)) FailureStop(FailureMessage::WriteError, unit, osError);
}

void WriteScreenRecord(std::int32_t unit, std::string_view record) {
    if (Table().screenGone) return;
    std::ostream& out = Screen();
    errno = 0;
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
    out.write("\r\n", 2);
    out.flush();
    if (!out && IsStandardOutputReaderGone(errno)) {
        // A reader that stopped reading (a pipe into head, say) closed the
        // screen: the run goes on as on a closed standard output.
        Table().screenGone = true;
        out.clear();
        return;
    }
    if (!out) FailureStop(FailureMessage::WriteError, unit, errno);
}

bool IsReservedFile(const std::string& fileName) {
    if (Table().reservedFiles.empty()) return false;
    const ResolvedName connected = ResolveName(fileName);
    for (const ResolvedName& reserved : Table().reservedFiles) {
        if (SameResolvedFile(reserved, connected)) return true;
    }
    return false;
}

}  // namespace

std::string FullPathName(std::string_view name) { return FullPath(name); }

// The message of the failure stop for an open, a create or a rename that the
// operating system refused with errno error.
FailureMessage OpenFailureMessage(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return FailureMessage::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return FailureMessage::FileNotFound;
    case ENXIO:
    case ENODEV:
        return FailureMessage::NoSuchDevice;
    case ENAMETOOLONG:
    case EINVAL:
        return FailureMessage::FileNameError;
    default:
        return FailureMessage::OpenFailure;
    }
}

void ConnectUnit(std::int32_t unit, std::string_view name, UnitMode mode) {
    const std::size_t first = name.find_first_not_of(' ');
    std::string_view trimmed = first == std::string_view::npos ? std::string_view() : name.substr(first);
    trimmed = trimmed.substr(0, trimmed.find_last_not_of(' ') + 1);
    trimmed = trimmed.substr(0, MAX_NAME_LENGTH);
    const std::string fileName(trimmed);
    const std::string path = FullPathName(fileName);

    UnitConnection* u = FindUnit(unit);
    if (u == nullptr) FailureStopNamed(FailureMessage::OpenFailure, unit, path, 0);
    // An empty name names no file; a NUL cannot be part of a file name.
    if (fileName.empty()) FailureStopNamed(FailureMessage::FileNotFound, unit, path, 0);
    if (fileName.find('\0') != std::string::npos) FailureStopNamed(FailureMessage::FileNameError, unit, path, 0);

    // A file the program writes itself after the run is neither read nor cut off.
    if (IsReservedFile(fileName)) FailureStopNamed(FailureMessage::OpenFailure, unit, path, 0);

    const FileIdentity named = NamedFileIdentity(fileName);
    const bool exists = named.kind != FileKind::Missing;
    if (exists && u->connection == Connection::File && IsConnectedTo(*u, named)) {
        return;   // already connected to this file: it stays at its position
    }
    // A file on disk is connected to one unit at a time: a second unit would
    // write over what the first has written (the listing, say) or read what it
    // is overwriting.
    if (named.kind == FileKind::Regular) {
        for (const UnitConnection& other : Table().units) {
            if (&other != u && other.connection == Connection::File && IsConnectedTo(other, named)) {
                FailureStopNamed(FailureMessage::OpenFailure, unit, path, 0);
            }
        }
        // A file that is written is cut off where its first record goes: a file that
        // the run has read or written through another unit would lose what it
        // held, and one that a console stream uses would mix the console with
        // the records. It is refused before anything of it is cut off.
        if (mode != UnitMode::Read && IsFileOfAnotherUse(unit, named)) {
            FailureStopNamed(FailureMessage::OpenFailure, unit, path, 0);
        }
    }
    if (u->connection != Connection::None) {
        std::int32_t ignored = 0;
        CloseConnection(*u, ignored);
    }

    // A file that is only read is opened for reading alone: holding a writing
    // end of a pipe would keep the run waiting for ever for the pipe's end.
    bool writable = mode != UnitMode::Read;
    std::int32_t error = 0;
    int fd = writable ? OpenForUpdate(fileName, error) : OpenForReading(fileName, error);
    if (fd < 0 && writable && (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY)) {
        // Writing refused: the file can still be read. When there is no file to
        // read either, the refusal to create it is the failure to report.
        const std::int32_t refusal = error;
        writable = false;
        fd = OpenForReading(fileName, error);
        if (fd < 0 && error == ENOENT) error = refusal;
    }
    if (fd < 0) FailureStopNamed(OpenFailureMessage(error), unit, path, error);

    // Another process holding the lock is another run writing this file (the
    // listing of a run in the same directory, say). A file system that keeps no
    // locks does not stop the run.
    if (mode == UnitMode::WriteExclusive && LockExclusively(fd) == LockResult::HeldElsewhere) {
        CloseFile(fd, error);
        FailureStopNamed(FailureMessage::OpenFailure, unit, path, 0);
    }
    if (mode == UnitMode::WriteExclusive && Table().holdLocks) {
        const int held = DuplicateDescriptor(fd);
        if (held >= 0) Table().heldLocks.push_back(held);
    }

    const FileIdentity opened = OpenFileIdentity(fd);
    const bool regular = opened.kind == FileKind::Regular;
    if (regular) RememberConnectedFile(unit, opened);
    u->connection = Connection::File;
    u->path = path;
    u->fd = fd;
    u->writable = writable;
    u->cutPending = regular;
    u->atEnd = false;
    u->buffer = std::make_unique_for_overwrite<char[]>(READ_BUFFER_SIZE);
    u->bufferNext = u->bufferEnd = 0;
}

bool DisconnectUnit(std::int32_t unit, std::int32_t& osError) {
    osError = 0;
    UnitConnection* u = FindUnit(unit);
    if (u == nullptr || u->connection == Connection::None) return true;
    return CloseConnection(*u, osError);
}

bool DisconnectUnit(std::int32_t unit) {
    std::int32_t osError = 0;
    return DisconnectUnit(unit, osError);
}

void DisconnectAllUnits() {
    for (UnitConnection& u : Table().units) {
        std::int32_t ignored = 0;
        CloseConnection(u, ignored);
    }
    Table().connectedFiles.clear();
    Table().reservedFiles.clear();
}

void ReserveFiles(const std::vector<std::string>& fileNames) {
    Table().reservedFiles.clear();
    for (const std::string& name : fileNames) Table().reservedFiles.push_back(ResolveName(name));
}

void HoldExclusiveLocks() { Table().holdLocks = true; }

void ReleaseHeldLocks() {
    std::int32_t ignored = 0;
    for (int held : Table().heldLocks) CloseFile(held, ignored);
    Table().heldLocks.clear();
    Table().holdLocks = false;
}

// One file under two names, as SameResolvedFile decides.
bool SameFile(const std::string& first, const std::string& second) {
    return SameResolvedFile(ResolveName(first), ResolveName(second));
}

void BindConsole(std::istream* keyboard, std::ostream* screen, std::ostream* errors) {
    Table().keyboard = keyboard;
    Table().screen = screen;
    Table().errors = errors;
    Table().keyboardEnded = false;
    Table().screenGone = false;
}

std::ostream& ErrorStream() { return Table().errors ? *Table().errors : std::cerr; }

void ConnectMemoryUnit(std::int32_t unit, std::vector<std::string> inputRecords, std::string name) {
    UnitConnection* u = FindUnit(unit);
    if (u == nullptr) FailureStopNamed(FailureMessage::OpenFailure, unit, name, 0);
    std::int32_t ignored = 0;
    CloseConnection(*u, ignored);
    u->connection = Connection::Memory;
    u->path = std::move(name);
    u->writable = true;
    u->inputRecords = std::move(inputRecords);
    u->nextInput = 0;
    Table().memoryOutput[unit].clear();
}

std::vector<std::string> MemoryUnitRecords(std::int32_t unit) {
    if (unit < 0 || unit >= UNIT_COUNT) return {};
    return Table().memoryOutput[unit];
}

std::string UnitFileName(std::int32_t unit) {
    const UnitConnection* u = FindUnit(unit);
    if (u != nullptr && u->connection != Connection::None) return u->path;
    if (unit == KEYBOARD_UNIT) return "CONIN$";
    if (unit == SCREEN_UNIT) return "CONOUT$";
    return {};
}

bool ReadNextRecord(std::int32_t unit, std::string& record) {
    UnitConnection* u = FindUnit(unit);
    bool got = false;
    if (u != nullptr && u->connection == Connection::File) {
        got = ReadFileRecord(unit, *u, record);
    } else if (u != nullptr && u->connection == Connection::Memory) {
        got = !u->atEnd && u->nextInput < u->inputRecords.size();
        if (got) record = u->inputRecords[u->nextInput++];
    } else if (IsConsoleUnit(unit)) {
        got = ReadKeyboardRecord(unit, record);
    } else {
        FailureStop(FailureMessage::ReadError, unit);   // a unit that was never connected has nothing to read
    }
    if (got && record.size() == 1 && record[0] == END_OF_INPUT) {
        if (u != nullptr && u->connection != Connection::None) {
            u->atEnd = true;
        } else {
            Table().keyboardEnded = true;
        }
        got = false;
    }
    if (!got) record.clear();
    return got;
}

void WriteRecord(std::int32_t unit, std::string_view record) {
    UnitConnection* u = FindUnit(unit);
    if (u != nullptr && u->connection == Connection::File) {
        WriteFileRecord(unit, *u, record);
    } else if (u != nullptr && u->connection == Connection::Memory) {
        Table().memoryOutput[unit].emplace_back(record);
    } else if (IsConsoleUnit(unit)) {
        WriteScreenRecord(unit, record);
    } else {
        FailureStop(FailureMessage::WriteError, unit);   // a unit that was never connected cannot be written
    }
}
