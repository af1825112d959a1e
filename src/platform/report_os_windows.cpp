// The report files' side of the platform interface on Windows: named scratch
// files put over their final names with MoveFileEx, the devices (CON, NUL) and
// pipes (\\.\pipe\NAME) written in place, and the console control handler that
// removes the named scratch files on Ctrl+C, Ctrl+Break and the console's
// closing. Windows has no nameless files and no descriptor names.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scratch_name.h"
#include "platform/platform_windows.h"

namespace {

// Named scratch files at one time: one for each output and a journal for each
// of their directories.
constexpr std::int32_t MAX_NAMED_SCRATCH = 32;

// The exit statuses of the stops, those that a POSIX shell gives the same stops
// (128 and the number of SIGINT, SIGHUP and SIGTERM).
constexpr std::int32_t INTERRUPT_EXIT_STATUS = 130;
constexpr std::int32_t HANG_UP_EXIT_STATUS = 129;
constexpr std::int32_t TERMINATE_EXIT_STATUS = 143;

// The names the console control handler removes, full paths. A slot is filled,
// then made active, under stopLock.
struct NamedScratch {
    std::wstring path;
    std::atomic<bool> active{false};
};
NamedScratch namedScratch[MAX_NAMED_SCRATCH];

// Held by the program while a scratch name is made and remembered and while the
// report files are renamed; the handler, which runs on a thread of its own,
// takes it before it removes anything, and so waits for both.
SRWLOCK stopLock = SRWLOCK_INIT;
bool stopsBlocked = false;

BOOL WINAPI StopHandler(DWORD event) {
    AcquireSRWLockExclusive(&stopLock);
    for (NamedScratch& scratch : namedScratch) {
        if (scratch.active) DeleteFileW(scratch.path.c_str());
    }
    const char* line = "cclink: ended by the logoff or the shutdown\n";
    std::int32_t status = TERMINATE_EXIT_STATUS;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        line = event == CTRL_C_EVENT ? "cclink: ended by Ctrl+C\n" : "cclink: ended by Ctrl+Break\n";
        status = INTERRUPT_EXIT_STATUS;
    } else if (event == CTRL_CLOSE_EVENT) {
        line = "cclink: ended by the closing of its console\n";
        status = HANG_UP_EXIT_STATUS;
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    // Subtle: ended at once, as _exit does; the program's own thread may hold
    // the C runtime's locks that an orderly exit would wait for.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return TRUE;
}

std::string PathIn(const ScratchFile& scratch, const std::string& name) {
    std::string path = scratch.directoryName;
    if (!path.empty() && !IsPathSeparator(path.back())) path += '\\';
    return path + name;
}

void RememberName(ScratchFile& scratch) {
    for (std::int32_t slot = 0; slot < MAX_NAMED_SCRATCH; ++slot) {
        if (namedScratch[slot].active) continue;
        namedScratch[slot].path = WideName(FullPath(PathIn(scratch, scratch.name)));
        namedScratch[slot].active = true;
        scratch.slot = slot;
        return;
    }
}

void ForgetName(ScratchFile& scratch) {
    if (scratch.slot >= 0) namedScratch[scratch.slot].active = false;
    scratch.slot = -1;
}

// A pipe's name as the pipe calls take it: \\.\pipe\NAME with backslashes.
std::string PipeName(const std::string& name) {
    std::string pipe = name;
    for (char& c : pipe) {
        if (c == '/') c = '\\';
    }
    return pipe;
}

// A descriptor for the handle, or -1 with osError (the handle is then closed).
int DescriptorOf(HANDLE handle, int flags, std::int32_t& osError) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd >= 0) return fd;
    CloseHandle(handle);
    osError = EMFILE;
    return -1;
}

}  // namespace

bool DescriptorNamed(const std::string&, int& fd) {
    fd = -1;
    return false;
}

bool DescriptorWritable(int fd, std::int32_t& osError) {
    if (HandleOf(fd) != INVALID_HANDLE_VALUE) return true;
    osError = EBADF;
    return false;
}

bool MayWrite(const std::string& name, std::int32_t& osError) {
    switch (NamedFileIdentity(name).kind) {
    case FileKind::Fifo:
        // Waited on for a moment, not opened: opening would take an instance.
        if (WaitNamedPipeW(WideName(PipeName(name)).c_str(), 1) || GetLastError() == ERROR_SEM_TIMEOUT) return true;
        osError = ErrnoOf(GetLastError());
        return false;
    case FileKind::CharacterDevice: {
        const int fd = OpenInPlace(name, FileKind::CharacterDevice, osError);
        if (fd < 0) return false;
        std::int32_t ignored = 0;
        CloseFile(fd, ignored);
        return true;
    }
    default: {
        const DWORD attributes = GetFileAttributesW(WideName(name).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            osError = ErrnoOf(GetLastError());
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
        osError = EACCES;
        return false;
    }
    }
}

bool ReadSymbolicLink(const std::string& name, std::string& target) {
    const DWORD attributes = GetFileAttributesW(WideName(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    // The file at the end of the link, as a full path without its \\?\ prefix.
    const HANDLE handle = CreateFileW(WideName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= MAX_PATH * 4) return false;
    std::string path = Utf8Name(std::wstring(buffer, length));
    if (path.starts_with("\\\\?\\UNC\\")) {
        path = "\\\\" + path.substr(8);
    } else if (path.starts_with("\\\\?\\")) {
        path = path.substr(4);
    }
    if (path == name) return false;
    target = path;
    return true;
}

bool OpenScratchDirectory(const std::string& directoryName, ScratchFile& scratch, std::int32_t& osError) {
    const DWORD attributes = GetFileAttributesW(WideName(directoryName).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        osError = ErrnoOf(GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        osError = ENOTDIR;
        return false;
    }
    scratch.directoryName = directoryName;
    return true;
}

bool CreateScratchFile(ScratchFile& scratch, std::uint32_t, std::int32_t& osError) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        NewScratchName(scratch);
        if (!stopsBlocked) AcquireSRWLockExclusive(&stopLock);
        const HANDLE handle = CreateFileW(WideName(PathIn(scratch, scratch.name)).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (handle != INVALID_HANDLE_VALUE) {
            scratch.named = true;
            RememberName(scratch);
        }
        if (!stopsBlocked) ReleaseSRWLockExclusive(&stopLock);
        if (handle != INVALID_HANDLE_VALUE) {
            scratch.fd = DescriptorOf(handle, _O_WRONLY, osError);
            return scratch.fd >= 0;
        }
        osError = ErrnoOf(error);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// A replacement takes the permissions that the folder gives every new file.
void KeepOwnershipAndMode(const ScratchFile&, const std::string&) {}

bool NameScratchFile(ScratchFile& scratch, std::int32_t& osError) {
    if (scratch.named) return true;
    osError = ENOENT;
    return false;
}

bool RenameScratchFile(ScratchFile& scratch, const std::string& finalName, std::int32_t& osError) {
    // Closed first: a file open in this process cannot be moved over another.
    // Its bytes are on the device already.
    if (scratch.fd >= 0) {
        std::int32_t ignored = 0;
        CloseFile(scratch.fd, ignored);
        scratch.fd = -1;
    }
    if (!MoveFileExW(WideName(PathIn(scratch, scratch.name)).c_str(), WideName(PathIn(scratch, finalName)).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        osError = ErrnoOf(GetLastError());
        return false;
    }
    scratch.named = false;
    ForgetName(scratch);
    return true;
}

void DiscardScratchFile(ScratchFile& scratch) {
    std::int32_t ignored = 0;
    if (scratch.fd >= 0) CloseFile(scratch.fd, ignored);
    if (scratch.named) DeleteFileW(WideName(PathIn(scratch, scratch.name)).c_str());
    scratch.named = false;
    ForgetName(scratch);
    scratch.fd = -1;
}

// MoveFileEx has written the folder's entries through already.
void SyncDirectory(const ScratchFile&) {}

int OpenInPlace(const std::string& name, FileKind kind, std::int32_t& osError) {
    if (kind == FileKind::Fifo) {
        const std::string pipe = PipeName(name);
        for (;;) {
            const HANDLE handle =
                CreateFileW(WideName(pipe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle != INVALID_HANDLE_VALUE) return DescriptorOf(handle, _O_WRONLY, osError);
            // Every instance taken: wait for one, as a FIFO waits for its reader.
            if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(WideName(pipe).c_str(), NMPWAIT_WAIT_FOREVER)) {
                osError = ErrnoOf(GetLastError());
                return -1;
            }
        }
    }
    if (kind != FileKind::CharacterDevice) {
        osError = EINVAL;
        return -1;
    }
    // CON opens the console's screen buffer, NUL the null device. A program
    // without a console is refused CON as an invalid handle: no such device.
    const HANDLE handle = CreateFileW(WideName(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        osError = error == ERROR_INVALID_HANDLE ? ENXIO : ErrnoOf(error);
        return -1;
    }
    return DescriptorOf(handle, _O_WRONLY, osError);
}

// A write to a pipe whose reader has gone fails with ERROR_NO_DATA or
// ERROR_BROKEN_PIPE (EPIPE); nothing ends the program.
bool CreateNamedScratch(ScratchFile& scratch, const char* name, std::int32_t& osError) {
    std::memcpy(scratch.name, name, std::strlen(name) + 1);
    if (!stopsBlocked) AcquireSRWLockExclusive(&stopLock);
    const HANDLE handle = CreateFileW(WideName(PathIn(scratch, scratch.name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
        scratch.named = true;
        RememberName(scratch);
    }
    if (!stopsBlocked) ReleaseSRWLockExclusive(&stopLock);
    if (handle == INVALID_HANDLE_VALUE) {
        osError = ErrnoOf(error);
        return false;
    }
    scratch.fd = DescriptorOf(handle, _O_RDWR, osError);
    return scratch.fd >= 0;
}

bool ListDirectory(const ScratchFile& in, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideName(PathIn(in, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = Utf8Name(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool RemoveName(const ScratchFile& in, const std::string& name) {
    return DeleteFileW(WideName(PathIn(in, name)).c_str()) != 0;
}

bool RenameName(const ScratchFile& in, const std::string& from, const std::string& to, std::int32_t& osError) {
    if (MoveFileExW(WideName(PathIn(in, from)).c_str(), WideName(PathIn(in, to)).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    osError = ErrnoOf(GetLastError());
    return false;
}

bool LinkName(const ScratchFile& in, const std::string& existing, const std::string& newName,
              std::int32_t& osError) {
    if (CreateHardLinkW(WideName(PathIn(in, newName)).c_str(), WideName(PathIn(in, existing)).c_str(), nullptr)) {
        return true;
    }
    osError = ErrnoOf(GetLastError());
    return false;
}

namespace {

int OpenNameWith(const ScratchFile& in, const std::string& name, DWORD access, DWORD disposition,
                 std::int32_t& osError) {
    const HANDLE handle = CreateFileW(WideName(PathIn(in, name)).c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        osError = ErrnoOf(GetLastError());
        return -1;
    }
    return DescriptorOf(handle, access == GENERIC_READ ? _O_RDONLY : _O_RDWR, osError);
}

}  // namespace

int OpenNameForReading(const ScratchFile& in, const std::string& name, std::int32_t& osError) {
    return OpenNameWith(in, name, GENERIC_READ, OPEN_EXISTING, osError);
}

int OpenNameForUpdate(const ScratchFile& in, const std::string& name, std::int32_t& osError) {
    return OpenNameWith(in, name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, osError);
}

int CreateNewName(const ScratchFile& in, const std::string& name, std::int32_t& osError) {
    return OpenNameWith(in, name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, osError);
}

bool MayReplace(const std::string& path, const std::string&, std::int32_t& osError) {
    const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
    osError = EACCES;
    return false;
}

void IgnoreBrokenPipes() {}

void InstallStopHandlers() { SetConsoleCtrlHandler(StopHandler, TRUE); }

void BlockStopSignals() {
    if (stopsBlocked) return;
    AcquireSRWLockExclusive(&stopLock);
    stopsBlocked = true;
}

void UnblockStopSignals() {
    if (!stopsBlocked) return;
    stopsBlocked = false;
    ReleaseSRWLockExclusive(&stopLock);
}

#endif
