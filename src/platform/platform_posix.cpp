// The platform interface on POSIX systems: descriptors, stat identities, flock
// and the working directory. The report files' side is in report_os_posix.cpp.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace {

FileKind KindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return FileKind::Regular;
    if (S_ISDIR(status.st_mode)) return FileKind::Directory;
    if (S_ISCHR(status.st_mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(status.st_mode)) return FileKind::BlockDevice;
    if (S_ISFIFO(status.st_mode)) return FileKind::Fifo;
    if (S_ISSOCK(status.st_mode)) return FileKind::Socket;
    return FileKind::Other;
}

FileIdentity IdentityOf(const struct stat& status) {
    return {KindOf(status), static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

int OpenWith(const std::string& name, int flags, std::int32_t& osError) {
    const int fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
    osError = fd < 0 ? errno : 0;
    return fd;
}

}  // namespace

const char* const NULL_DEVICE_NAME = "/dev/null";
const std::int32_t QUOTA_EXCEEDED_ERROR = EDQUOT;

bool IsSameFile(const FileIdentity& one, const FileIdentity& other) {
    return one.kind != FileKind::Missing && other.kind != FileKind::Missing && one.device == other.device &&
           one.index == other.index;
}

FileIdentity NamedFileIdentity(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return {};
    return IdentityOf(status);
}

FileIdentity OpenFileIdentity(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return {};
    return IdentityOf(status);
}

bool LookUpFile(const std::string& name, FileIdentity& identity, std::int32_t& osError) {
    struct stat status {};
    identity = {};
    if (stat(name.c_str(), &status) == 0) {
        identity = IdentityOf(status);
        return true;
    }
    osError = errno;
    return osError == ENOENT;
}

bool LookUpDescriptor(int fd, FileIdentity& identity, std::int32_t& osError) {
    struct stat status {};
    identity = {};
    if (fstat(fd, &status) != 0) {
        osError = errno;
        return false;
    }
    identity = IdentityOf(status);
    return true;
}

int OpenForReading(const std::string& name, std::int32_t& osError) { return OpenWith(name, O_RDONLY, osError); }

int OpenForUpdate(const std::string& name, std::int32_t& osError) {
    return OpenWith(name, O_RDWR | O_CREAT, osError);
}

bool ReadSome(int fd, char* buffer, std::size_t size, std::size_t& got, std::int32_t& osError) {
    got = 0;
    for (;;) {
        const ssize_t read = ::read(fd, buffer, size);
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return true;
        }
        if (errno != EINTR) {
            osError = errno;
            return false;
        }
    }
}

bool WriteAll(int fd, std::string_view text, std::int32_t& osError) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            osError = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool StepBack(int fd, std::int64_t count, std::int32_t& osError) {
    if (lseek(fd, -static_cast<off_t>(count), SEEK_CUR) >= 0) return true;
    osError = errno;
    return false;
}

bool CutAtPosition(int fd, std::int32_t& osError) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= 0 && ftruncate(fd, end) == 0) return true;
    osError = errno;
    return false;
}

bool FlushToDevice(int fd, std::int32_t& osError) {
    if (fsync(fd) == 0) return true;
    osError = errno;
    return false;
}

bool CloseFile(int fd, std::int32_t& osError) {
    if (close(fd) == 0) return true;
    osError = errno;
    return false;
}

int DuplicateDescriptor(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

LockResult LockExclusively(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
    return errno == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::Unsupported;
}

bool IsPathSeparator(char c) { return c == '/'; }

bool SameSpelling(const std::string& first, const std::string& second) { return first == second; }

bool IsFullPath(std::string_view name) { return !name.empty() && name.front() == '/'; }

std::string FullPath(std::string_view name) {
    if (IsFullPath(name)) return std::string(name);
    std::string path;
    char directory[4096];
    if (getcwd(directory, sizeof directory) != nullptr) {
        path = directory;
        if (path.empty() || path.back() != '/') path += '/';
    }
    path.append(name);
    return path;
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) { return std::vector<std::string>(argv, argv + argc); }

bool OpenClosedStandardStreams() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower streams are open, so the lowest free descriptor is this one.
        const int opened = open(NULL_DEVICE_NAME, stream == 0 ? O_RDONLY : O_WRONLY);
        if (opened != stream) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

void UseBinaryStandardStreams() {}   // no line end is ever translated here

bool IsStandardOutputReaderGone(std::int32_t osError) { return osError == EPIPE; }

void LocalTimeOfDay(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    hours = local.tm_hour;
    minutes = local.tm_min;
    seconds = local.tm_sec;
}

#endif
