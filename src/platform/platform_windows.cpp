// The platform interface on Windows: the C runtime's descriptors in binary mode,
// identities from the volume serial number and the file index, LockFileEx on a
// byte that is never read or written, and drive letters, UNC paths and both
// separators in full path names. The report files' side is in
// report_os_windows.cpp.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>
#include <algorithm>

#include "platform/platform.h"
#include "platform/platform_windows.h"

namespace {

// The byte the lock covers: far beyond any file the run writes, so that the
// lock (which Windows enforces on reads and writes) never stands in the way of
// the file's own records.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFu;

}  // namespace

std::int32_t ErrnoOf(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return EISDIR;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

std::wstring WideName(const std::string& name) {
    if (name.empty()) return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), size);
    return wide;
}

std::string Utf8Name(const std::wstring& name) {
    if (name.empty()) return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), text.data(), size, nullptr, nullptr);
    return text;
}

void* HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

namespace {

FileIdentity IdentityOfHandle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return {};
    // A console, the null device or a pipe has no file index: one descriptor's
    // is told from another's by its handle.
    const std::uint64_t handleNumber = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_CHAR:
        return {FileKind::CharacterDevice, 0, handleNumber};
    case FILE_TYPE_PIPE:
        return {FileKind::Fifo, 0, handleNumber};
    default:
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return {};
    const FileKind kind =
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Regular;
    return {kind, information.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

int OpenWith(const std::string& name, int flags, std::int32_t& osError) {
    int fd = -1;
    const errno_t error = _wsopen_s(&fd, WideName(name).c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                                    _S_IREAD | _S_IWRITE);
    osError = error != 0 ? error : 0;
    return error != 0 ? -1 : fd;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The kind of a device name, or FileKind::Missing for any other name: the
// device namespace (\\.\pipe\name a pipe, anything else there such as \\.\COM1
// a device), and the reserved device names (CON, NUL, PRN, AUX, COM1 to COM9,
// LPT1 to LPT9, CONIN$, CONOUT$), which name the device in every directory and
// with any extension. Such a name is never opened to be looked at: opening a
// pipe by its name takes one of its instances. Out: device, the name that
// tells this device from the others (NUL for nul.txt).
FileKind DeviceNameKind(std::string_view name, std::string& device) {
    const auto upper = [](std::string_view text) {
        std::string folded(text);
        for (char& c : folded) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return folded;
    };
    if (name.size() >= 4 && IsPathSeparator(name[0]) && IsPathSeparator(name[1]) && name[2] == '.' &&
        IsPathSeparator(name[3])) {
        device = upper(name.substr(4));
        const bool pipe = device.size() > 5 && device.starts_with("PIPE") && IsPathSeparator(device[4]);
        return pipe ? FileKind::Fifo : FileKind::CharacterDevice;
    }
    std::size_t start = name.size();
    while (start > 0 && !IsPathSeparator(name[start - 1]) && name[start - 1] != ':') --start;
    std::string base = upper(name.substr(start));
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    const bool reserved = base == "CON" || base == "NUL" || base == "PRN" || base == "AUX" || base == "CONIN$" ||
                          base == "CONOUT$" ||
                          (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
                           base[3] >= '1' && base[3] <= '9');
    device = base;
    return reserved ? FileKind::CharacterDevice : FileKind::Missing;
}

}  // namespace

const char* const NULL_DEVICE_NAME = "NUL";
const std::int32_t QUOTA_EXCEEDED_ERROR = ENOSPC;

bool IsSameFile(const FileIdentity& one, const FileIdentity& other) {
    return one.kind != FileKind::Missing && other.kind != FileKind::Missing && one.kind == other.kind &&
           one.device == other.device && one.index == other.index;
}

bool LookUpFile(const std::string& name, FileIdentity& identity, std::int32_t& osError) {
    identity = {};
    std::string device;
    const FileKind kind = DeviceNameKind(name, device);
    if (kind != FileKind::Missing) {
        identity = {kind, 0, std::hash<std::string>{}(device)};
        return true;
    }
    // Opened for no access at all, which no sharing mode refuses; a directory
    // opens only with the backup flag.
    const HANDLE handle = CreateFileW(WideName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A name in a folder that does not exist names nothing, as on POSIX.
        const DWORD error = GetLastError();
        osError = ErrnoOf(error);
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    // A device opened by name gets a handle of its own, which says nothing: it
    // is told by its name.
    if (identity.kind != FileKind::Regular && identity.kind != FileKind::Directory) {
        identity.index = std::hash<std::string>{}(name);
    }
    return true;
}

FileIdentity NamedFileIdentity(const std::string& name) {
    FileIdentity identity;
    std::int32_t ignored = 0;
    LookUpFile(name, identity, ignored);
    return identity;
}

bool LookUpDescriptor(int fd, FileIdentity& identity, std::int32_t& osError) {
    identity = IdentityOfHandle(HandleOf(fd));
    if (identity.kind != FileKind::Missing) return true;
    osError = EBADF;
    return false;
}

FileIdentity OpenFileIdentity(int fd) { return IdentityOfHandle(HandleOf(fd)); }

int OpenForReading(const std::string& name, std::int32_t& osError) { return OpenWith(name, _O_RDONLY, osError); }

int OpenForUpdate(const std::string& name, std::int32_t& osError) {
    return OpenWith(name, _O_RDWR | _O_CREAT, osError);
}

bool ReadSome(int fd, char* buffer, std::size_t size, std::size_t& got, std::int32_t& osError) {
    got = 0;
    const unsigned int ask = static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30));
    const int read = _read(fd, buffer, ask);
    if (read < 0) {
        osError = errno;
        return false;
    }
    got = static_cast<std::size_t>(read);
    return true;
}

// Written on the handle, below the C runtime (which keeps nothing of a binary
// descriptor), so that a pipe whose reader has gone is told apart: EPIPE.
bool WriteAll(int fd, std::string_view text, std::int32_t& osError) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        osError = EBADF;
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(handle, text.data() + done, ask, &put, nullptr)) {
            osError = ErrnoOf(GetLastError());
            return false;
        }
        if (put == 0) {
            osError = ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}

bool StepBack(int fd, std::int64_t count, std::int32_t& osError) {
    if (_lseeki64(fd, -count, SEEK_CUR) >= 0) return true;
    osError = errno;
    return false;
}

bool CutAtPosition(int fd, std::int32_t& osError) {
    const __int64 end = _lseeki64(fd, 0, SEEK_CUR);
    if (end < 0) {
        osError = errno;
        return false;
    }
    const errno_t error = _chsize_s(fd, end);
    if (error == 0) return true;
    osError = error;
    return false;
}

bool FlushToDevice(int fd, std::int32_t& osError) {
    if (_commit(fd) == 0) return true;
    osError = errno;
    return false;
}

bool CloseFile(int fd, std::int32_t& osError) {
    if (_close(fd) == 0) return true;
    osError = errno;
    return false;
}

int DuplicateDescriptor(int fd) {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, HandleOf(fd), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return -1;
    const int duplicate = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
    if (duplicate < 0) CloseHandle(copy);
    return duplicate;
}

LockResult LockExclusively(int fd) {
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return LockResult::Unsupported;
    OVERLAPPED where{};
    where.Offset = LOCK_OFFSET_LOW;
    where.OffsetHigh = LOCK_OFFSET_HIGH;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        return LockResult::Locked;
    }
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::HeldElsewhere
                                                                      : LockResult::Unsupported;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool SameSpelling(const std::string& first, const std::string& second) {
    const std::wstring one = WideName(first);
    const std::wstring other = WideName(second);
    return CompareStringOrdinal(one.c_str(), static_cast<int>(one.size()), other.c_str(), static_cast<int>(other.size()),
                                TRUE) == CSTR_EQUAL;
}

bool IsFullPath(std::string_view name) {
    if (name.size() >= 2 && IsPathSeparator(name[0]) && IsPathSeparator(name[1])) return true;   // \\server\share
    return name.size() >= 3 && IsDriveLetter(name[0]) && name[1] == ':' && IsPathSeparator(name[2]);
}

std::string FullPath(std::string_view name) {
    // A device is the same device in every folder: CON is named CON.
    std::string device;
    if (IsFullPath(name) || DeviceNameKind(name, device) != FileKind::Missing) return std::string(name);
    wchar_t directory[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, directory);
    std::string current =
        length > 0 && length < MAX_PATH * 4 ? Utf8Name(std::wstring(directory, length)) : std::string();
    if (!name.empty() && IsPathSeparator(name.front())) {
        // Rooted on the current drive (or the current UNC share).
        if (current.size() >= 2 && current[1] == ':') return current.substr(0, 2) + std::string(name);
        return std::string(name);
    }
    if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == ':') {
        // Relative to the current directory of that drive, which only the
        // system knows.
        wchar_t full[MAX_PATH * 4];
        const std::string text(name);
        const DWORD got = GetFullPathNameW(WideName(text).c_str(), MAX_PATH * 4, full, nullptr);
        return got > 0 && got < MAX_PATH * 4 ? Utf8Name(std::wstring(full, got)) : text;
    }
    if (!current.empty() && !IsPathSeparator(current.back())) current += '\\';
    current.append(name);
    return current;
}

namespace {

// True when the standard stream has no usable handle: none at all, none that
// the C runtime knows, or one that is not valid (what a closed descriptor of the
// starting program becomes).
bool IsClosedStream(int stream) {
    const intptr_t known = _get_osfhandle(stream);
    if (known == -1 || known == -2 || known == 0) return true;
    SetLastError(NO_ERROR);
    return GetFileType(reinterpret_cast<HANDLE>(known)) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8Name(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool OpenClosedStandardStreams() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (!IsClosedStream(stream)) continue;
        std::int32_t ignored = 0;
        const int opened = OpenWith(NULL_DEVICE_NAME, stream == 0 ? _O_RDONLY : _O_WRONLY, ignored);
        if (opened < 0) return false;
        if (opened != stream) {
            const bool moved = _dup2(opened, stream) == 0;
            _close(opened);
            if (!moved) return false;
        }
    }
    return true;
}

void UseBinaryStandardStreams() {
    // The mode belongs to the descriptor, under the C streams and the C++ ones.
    for (int stream = 0; stream <= 2; ++stream) _setmode(stream, _O_BINARY);
}

// Subtle: the C runtime turns ERROR_BROKEN_PIPE into EPIPE but ERROR_NO_DATA
// (the reader has closed its end) into EINVAL, and the system's own code is gone
// by the time the stream reports: on a pipe, both mean a reader that has gone.
bool IsStandardOutputReaderGone(std::int32_t osError) {
    if (osError == EPIPE) return true;
    return osError == EINVAL && GetFileType(HandleOf(1)) == FILE_TYPE_PIPE;
}

void LocalTimeOfDay(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    hours = local.tm_hour;
    minutes = local.tm_min;
    seconds = local.tm_sec;
}

#endif
