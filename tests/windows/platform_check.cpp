// The Windows side of the platform layer, checked where it runs (under wine in
// CI, built by scripts/build-windows.sh): full path names with drive letters,
// UNC names and both separators; file identity under different spellings of one
// name; device names (never opened to be looked at); the listing's lock between two descriptors; binary reads and
// writes; the cut at the position; the scratch file renamed over an existing
// report or discarded; and the null device and pipes written in place, with the
// pipe whose reader has gone. Prints one line per failed check and ends with status 1 when
// any failed.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

std::int32_t failures = 0;

void Check(bool ok, std::string_view what) {
    if (ok) return;
    std::printf("FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
    ++failures;
}

void CheckEqual(const std::string& actual, const std::string& expected, std::string_view what) {
    Check(actual == expected, std::string(what) + ": got \"" + actual + "\", expected \"" + expected + "\"");
}

std::string ReadWhole(const std::string& name) {
    std::int32_t error = 0;
    const int fd = OpenForReading(name, error);
    std::string text;
    char buffer[256];
    std::size_t got = 0;
    while (fd >= 0 && ReadSome(fd, buffer, sizeof buffer, got, error) && got > 0) text.append(buffer, got);
    if (fd >= 0) CloseFile(fd, error);
    return text;
}

void WriteWhole(const std::string& name, std::string_view text) {
    std::int32_t error = 0;
    const int fd = OpenForUpdate(name, error);
    Check(fd >= 0, "open for update " + name);
    Check(WriteAll(fd, text, error), "write " + name);
    Check(CutAtPosition(fd, error), "cut " + name);
    CloseFile(fd, error);
}

void CheckPathRules() {
    struct PathCase {
        const char* directory;
        const char* name;
        const char* fullPath;
    };
    const PathCase cases[] = {
        {"C:\\windows", "a.dat", "C:\\windows\\a.dat"},
        {"C:\\windows", "sub\\a.dat", "C:\\windows\\sub\\a.dat"},
        {"C:\\windows", "sub/a.dat", "C:\\windows\\sub/a.dat"},
        {"C:\\windows", "C:\\data\\a.dat", "C:\\data\\a.dat"},
        {"C:\\windows", "c:/data/a.dat", "c:/data/a.dat"},
        {"C:\\windows", "\\\\server\\share\\a.dat", "\\\\server\\share\\a.dat"},
        {"C:\\windows", "//server/share/a.dat", "//server/share/a.dat"},
        {"C:\\windows", "\\data\\a.dat", "C:\\data\\a.dat"},
        {"C:\\windows", "/data/a.dat", "C:/data/a.dat"},
        {"C:\\windows", "C:a.dat", "C:\\windows\\a.dat"},
        {"C:\\", "a.dat", "C:\\a.dat"},
        {"C:\\windows", "NUL", "NUL"},
        {"C:\\windows", "con", "con"},
    };
    const std::filesystem::path previous = std::filesystem::current_path();
    for (const PathCase& c : cases) {
        std::filesystem::current_path(c.directory);
        CheckEqual(FullPath(c.name), c.fullPath, std::string("full path of ") + c.name + " in " + c.directory);
    }
    std::filesystem::current_path(previous);
    Check(IsFullPath("D:\\a") && IsFullPath("d:/a") && IsFullPath("\\\\s\\x") && IsFullPath("//s/x"),
          "drive and UNC names are full");
    Check(!IsFullPath("a") && !IsFullPath("C:a") && !IsFullPath("\\a") && !IsFullPath(""),
          "relative and rooted names are not full");
    Check(IsPathSeparator('\\') && IsPathSeparator('/') && !IsPathSeparator(':'), "both separators");
}

void CheckIdentities(const std::string& directory) {
    const std::string one = directory + "\\One.dat";
    const std::string other = directory + "\\other.dat";
    WriteWhole(one, "one\n");
    WriteWhole(other, "other\n");
    const FileIdentity named = NamedFileIdentity(one);
    Check(named.kind == FileKind::Regular, "a file on disk is regular");
    Check(IsSameFile(named, NamedFileIdentity(directory + "/ONE.DAT")), "one file under another spelling");
    Check(IsSameFile(named, NamedFileIdentity(directory + "\\.\\one.dat")), "one file through .");
    Check(!IsSameFile(named, NamedFileIdentity(other)), "two files differ");
    Check(NamedFileIdentity(directory + "\\missing.dat").kind == FileKind::Missing, "a missing file");
    Check(!IsSameFile(NamedFileIdentity(directory + "\\missing.dat"), NamedFileIdentity(directory + "\\missing.dat")),
          "a missing file is no file");
    Check(NamedFileIdentity(directory).kind == FileKind::Directory, "a directory");
    FileIdentity looked{FileKind::Regular, 1, 1};
    std::int32_t refusal = 0;
    Check(LookUpFile(directory + "\\missing\\a.dat", looked, refusal) && looked.kind == FileKind::Missing,
          "a name in a missing folder names nothing");
    struct DeviceCase {
        std::string name;
        FileKind kind;
    };
    const DeviceCase devices[] = {
        {NULL_DEVICE_NAME, FileKind::CharacterDevice},
        {"con", FileKind::CharacterDevice},
        {directory + "\\NUL.txt", FileKind::CharacterDevice},
        {"C:\\data\\com1", FileKind::CharacterDevice},
        {"CONOUT$", FileKind::CharacterDevice},
        {"\\\\.\\pipe\\cclink-no-such-pipe", FileKind::Fifo},
        {"//./PIPE/cclink-no-such-pipe", FileKind::Fifo},
        {"\\\\.\\COM3", FileKind::CharacterDevice},
        {directory + "\\console.dat", FileKind::Missing},
        {directory + "\\COM10", FileKind::Missing},
    };
    for (const DeviceCase& d : devices) {
        Check(NamedFileIdentity(d.name).kind == d.kind, "the kind of " + d.name);
    }
    Check(IsSameFile(NamedFileIdentity("nul"), NamedFileIdentity(directory + "\\NUL.txt")), "NUL in any folder");
    Check(!IsSameFile(NamedFileIdentity("NUL"), NamedFileIdentity("CON")), "two devices differ");

    std::int32_t error = 0;
    const int fd = OpenForReading(one, error);
    Check(fd >= 0 && IsSameFile(OpenFileIdentity(fd), named), "an open file is the file of its name");
    if (fd >= 0) CloseFile(fd, error);
}

void CheckBinaryAndCut(const std::string& directory) {
    const std::string name = directory + "\\records.dat";
    WriteWhole(name, "first\r\nsecond\nthird\r\n");
    CheckEqual(ReadWhole(name), "first\r\nsecond\nthird\r\n", "line ends are written and read as they are");
    std::int32_t error = 0;
    const int fd = OpenForUpdate(name, error);
    char buffer[8];
    std::size_t got = 0;
    Check(ReadSome(fd, buffer, sizeof buffer, got, error) && got == sizeof buffer, "read ahead");
    Check(StepBack(fd, 1, error), "step back");
    Check(WriteAll(fd, "X\r\n", error) && CutAtPosition(fd, error), "write and cut");
    CloseFile(fd, error);
    CheckEqual(ReadWhole(name), "first\r\nX\r\n", "the file is cut behind the record written");
}

void CheckLock(const std::string& directory) {
    const std::string name = directory + "\\KOV.LIS";
    std::int32_t error = 0;
    const int first = OpenForUpdate(name, error);
    const int second = OpenForUpdate(name, error);
    Check(first >= 0 && second >= 0, "the listing opens twice");
    Check(LockExclusively(first) == LockResult::Locked, "the first descriptor takes the lock");
    Check(LockExclusively(second) == LockResult::HeldElsewhere, "the second descriptor is refused");
    Check(WriteAll(first, "a record\r\n", error), "the locked file is written");
    Check(WriteAll(second, "other\r\n", error), "the lock's byte is not one the records use");
    const int duplicate = DuplicateDescriptor(first);
    Check(duplicate >= 0, "the locked descriptor is duplicated");
    CloseFile(first, error);
    Check(LockExclusively(second) == LockResult::HeldElsewhere, "the duplicate keeps the lock");
    CloseFile(duplicate, error);
    Check(LockExclusively(second) == LockResult::Locked, "closing the last descriptor releases the lock");
    CloseFile(second, error);
}

// The names in a directory, sorted.
std::string NamesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + " ";
    return joined;
}

void CheckReplacement(const std::string& parent) {
    const std::string directory = parent + "\\reports";
    std::filesystem::create_directories(directory);
    for (const bool renamed : {true, false}) {
        const std::string target = directory + "\\report.txt";
        const std::string old = "old report, longer than the new one\r\n";
        WriteWhole(target, old);
        ScratchFile scratch;
        std::int32_t error = 0;
        Check(OpenScratchDirectory(directory, scratch, error), "the scratch directory opens");
        Check(CreateScratchFile(scratch, 0600, error), "the scratch file is made");
        Check(WriteAll(scratch.fd, "new report\r\n", error) && FlushToDevice(scratch.fd, error),
              "the scratch file is written");
        Check(NameScratchFile(scratch, error) && scratch.named, "the scratch file has its name");
        Check(NamesIn(directory).size() > std::string("report.txt ").size(), "the scratch file is beside");
        CheckEqual(ReadWhole(target), old, "the final name before the renaming");
        if (renamed) Check(RenameScratchFile(scratch, "report.txt", error), "the scratch file replaces the report");
        DiscardScratchFile(scratch);
        CheckEqual(NamesIn(directory), "report.txt ", renamed ? "no scratch file after the renaming"
                                                              : "no scratch file after the discarding");
        CheckEqual(ReadWhole(target), renamed ? "new report\r\n" : old, "the report");
        std::filesystem::remove(target);
    }
    ScratchFile scratch;
    std::int32_t error = 0;
    Check(!OpenScratchDirectory(directory + "\\missing", scratch, error) && error == ENOENT,
          "a missing directory takes no scratch file");
}

// The devices and pipes that a report is written into where they stand.
void CheckInPlace() {
    std::int32_t error = 0;
    Check(MayWrite(NULL_DEVICE_NAME, error), "the null device may be written");
    int fd = OpenInPlace(NULL_DEVICE_NAME, FileKind::CharacterDevice, error);
    Check(fd >= 0 && WriteAll(fd, "a report\r\n", error), "the null device takes a report");
    if (fd >= 0) CloseFile(fd, error);

    const std::string name = "\\\\.\\pipe\\cclink-check-" + std::to_string(GetCurrentProcessId());
    Check(!MayWrite(name, error) && error == ENOENT, "a pipe that nobody made is not written");
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                     0, nullptr);
    Check(server != INVALID_HANDLE_VALUE, "the pipe is made");
    Check(MayWrite(name, error), "a pipe with a free instance may be written");
    std::string received;
    std::thread reader([&] {
        ConnectNamedPipe(server, nullptr);
        char buffer[256];
        DWORD got = 0;
        while (ReadFile(server, buffer, sizeof buffer, &got, nullptr) && got > 0) received.append(buffer, got);
    });
    fd = OpenInPlace(name, FileKind::Fifo, error);
    Check(fd >= 0 && WriteAll(fd, "the report\r\n", error), "the pipe takes a report");
    if (fd >= 0) CloseFile(fd, error);
    reader.join();
    CheckEqual(received, "the report\r\n", "what the pipe's reader got");
    CloseHandle(server);

    // A reader that goes: the write is refused as EPIPE, nothing ends.
    server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                              nullptr);
    fd = OpenInPlace("//./pipe/cclink-check-" + std::to_string(GetCurrentProcessId()), FileKind::Fifo, error);
    Check(fd >= 0, "the pipe opens under forward slashes");
    CloseHandle(server);
    Check(fd >= 0 && !WriteAll(fd, "the report\r\n", error) && error == EPIPE,
          "a pipe whose reader has gone is EPIPE");
    if (fd >= 0) CloseFile(fd, error);
}

// Names beyond ASCII as UTF-8: created, found under their own name in the
// directory, read back; two new names that differ only in case are one file;
// the names of a directory's journal and scratch files are listed as made.
void CheckUtf8Names(const std::string& dir) {
    const std::string name = dir + "\\rapport \xc3\xa9 \xe5\xa0\xb1\xe5\x91\x8a.txt";
    std::int32_t error = 0;
    int fd = OpenForUpdate(name, error);
    Check(fd >= 0 && WriteAll(fd, "UTF-8\r\n", error), "a name beyond ASCII is created");
    if (fd >= 0) CloseFile(fd, error);
    CheckEqual(ReadWhole(name), "UTF-8\r\n", "a name beyond ASCII is read back");
    ScratchFile in;
    std::vector<std::string> names;
    Check(OpenScratchDirectory(dir, in, error) && ListDirectory(in, names), "the directory is listed");
    Check(std::find(names.begin(), names.end(), "rapport \xc3\xa9 \xe5\xa0\xb1\xe5\x91\x8a.txt") != names.end(),
          "the directory lists the name as made");
    DiscardScratchFile(in);
    Check(SameSpelling(dir + "\\New Link.TXT", dir + "\\new link.txt"), "names that differ only in case are one");
    Check(SameSpelling(dir + "\\\xc3\x89T\xc3\x89.txt", dir + "\\\xc3\xa9t\xc3\xa9.txt"),
          "accented names that differ only in case are one");
    Check(!SameSpelling(dir + "\\a.txt", dir + "\\b.txt"), "two names are two");
}

}  // namespace

int main() {
    const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                            ("cclink-platform-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(directory);
    const std::string dir = directory.string();
    CheckPathRules();
    CheckIdentities(dir);
    CheckBinaryAndCut(dir);
    CheckLock(dir);
    CheckReplacement(dir);
    CheckInPlace();
    CheckUtf8Names(dir);
    std::filesystem::remove_all(directory);
    std::printf("platform checks: %s\n", failures == 0 ? "all passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
