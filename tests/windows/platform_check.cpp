// The Windows side of the platform layer, checked where it runs (under wine in
// CI, built by scripts/build-windows.sh): full path names with drive letters,
// UNC names and both separators; file identity under different spellings of one
// name; device names (never opened to be looked at); the listing's lock between two descriptors; binary reads and
// writes; the cut at the position; and the whole-file replacement over an
// existing file. Prints one line per failed check and ends with status 1 when
// any failed.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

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
    CloseFile(first, error);
    Check(LockExclusively(second) == LockResult::Locked, "closing releases the lock");
    CloseFile(second, error);
}

void CheckReplacement(const std::string& directory) {
    const std::string target = directory + "\\report.txt";
    const std::string scratch = directory + "\\.report.txt.tmp";
    WriteWhole(target, "old report\r\n");
    std::int32_t error = 0;
    Check(CreateNewFile(target, error) < 0 && error == EEXIST, "a new file is not made over an existing one");
    const int fd = CreateNewFile(scratch, error);
    Check(fd >= 0 && WriteAll(fd, "new report\r\n", error), "the scratch file is written");
    CloseFile(fd, error);
    Check(ReplaceWholeFile(scratch, target, error), "the scratch file replaces the existing one");
    CheckEqual(ReadWhole(target), "new report\r\n", "the replaced file");
    Check(NamedFileIdentity(scratch).kind == FileKind::Missing, "no scratch file is left");
    RemoveFile(target);
    Check(NamedFileIdentity(target).kind == FileKind::Missing, "a removed file");
}

}  // namespace

int main() {
    const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                            ("cclink-platform-" + std::to_string(ProcessNumber()));
    std::filesystem::create_directories(directory);
    const std::string dir = directory.string();
    CheckPathRules();
    CheckIdentities(dir);
    CheckBinaryAndCut(dir);
    CheckLock(dir);
    CheckReplacement(dir);
    std::filesystem::remove_all(directory);
    std::printf("platform checks: %s\n", failures == 0 ? "all passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
