// The report files' side of the platform interface on POSIX systems: nameless
// scratch files linked through /proc/self/fd and renamed over their final
// names, devices, FIFOs, sockets and descriptors written in place, and the stop
// signals' handler that removes the named scratch files.
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/un.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/scratch_name.h"

namespace {

// Named scratch files at one time: one for each output and a journal for each
// of their directories.
constexpr std::int32_t MAX_NAMED_SCRATCH = 32;

// The names the stop signals' handler removes. A slot is filled, then made
// active; the handler reads only active slots.
struct NamedScratch {
    // The handler unlinks relative to this descriptor, so it must stay open as long as the slot is
    // active.
    int directory = -1;
    char name[MAX_SCRATCH_NAME] = {};
    // Set last when a slot is filled and cleared to free it. The type is one that a signal handler
    // may read while the main code writes it.
    volatile sig_atomic_t active = 0;
};
// Static storage, so that the handler can reach the names without allocating or locking.
NamedScratch namedScratch[MAX_NAMED_SCRATCH];

// HoldStopSignals, InstallStopHandlers and UnblockStopSignals all go through this list; a signal
// added here also needs its line in StopLine, whose default names SIGHUP.
constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The line each stop signal writes, fixed beforehand: the handler may not build one.
const char* StopLine(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return "cclink: ended by SIGTERM\n";
    case SIGINT:
        return "cclink: ended by SIGINT\n";
    default:
        return "cclink: ended by SIGHUP\n";
    }
}

// Runs between any two instructions of the program, so it keeps to calls allowed in a signal
// handler. It ends with _exit, which runs no destructors or exit handlers and flushes no streams.
// The status follows the shell's convention: SIGTERM, 15, gives 143.
extern "C" void StopHandler(int signalNumber) {
    for (NamedScratch& scratch : namedScratch) {
        if (scratch.active) unlinkat(scratch.directory, scratch.name, 0);
    }
    const char* line = StopLine(signalNumber);
    const ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
    _exit(128 + signalNumber);
}

// The stop signals wait while a name is made and remembered, so that the
// handler never sees a file without its name or a name without its file.
// Returns the signal mask to restore.
sigset_t HoldStopSignals() {
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    for (int signalNumber : STOP_SIGNALS) sigaddset(&stops, signalNumber);
    sigprocmask(SIG_BLOCK, &stops, &previous);
    return previous;
}

// Puts back the whole saved mask instead of unblocking the three signals, so a hold inside
// BlockStopSignals leaves them blocked.
void RestoreSignals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

// Takes the first inactive slot and notes its number in the scratch file for ForgetName. Call it
// with the stop signals held, in the same hold that created the file.
void RememberName(ScratchFile& scratch) {
    for (std::int32_t slot = 0; slot < MAX_NAMED_SCRATCH; ++slot) {
        if (namedScratch[slot].active) continue;
        namedScratch[slot].directory = scratch.directory;
        std::memcpy(namedScratch[slot].name, scratch.name, MAX_SCRATCH_NAME);
        namedScratch[slot].active = 1;
        scratch.slot = slot;
        return;
    }
}

// Call it only once the name is gone from the directory; a stop signal after this no longer
// removes the file. With slot at -1 it does nothing, so it can be repeated.
void ForgetName(ScratchFile& scratch) {
    if (scratch.slot >= 0) namedScratch[scratch.slot].active = 0;
    scratch.slot = -1;
}

// Nameless files are linked through /proc/self/fd; without it they cannot be.
bool NamelessFilesUsable() {
    static const bool usable = access("/proc/self/fd", X_OK) == 0;
    return usable;
}

}  // namespace

// Recognizes names that stand for an already open descriptor: "/dev/fd/12" gives 12, while
// "/dev/fd/" and "/dev/fd/1x" return false with fd at -1. Whether the descriptor is open is not
// checked here.
bool DescriptorNamed(const std::string& name, int& fd) {
    fd = -1;
    if (name == "/dev/stdin") fd = 0;
    if (name == "/dev/stdout") fd = 1;
    if (name == "/dev/stderr") fd = 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (fd >= 0 || name.rfind(prefix, 0) != 0) continue;
        const std::string number = name.substr(prefix.size());
        // Nine digits at most, since 999999999 still fits an int and std::stoi would throw on a
        // number that does not.
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        fd = std::stoi(number);
    }
    return fd >= 0;
}

bool DescriptorWritable(int fd, std::int32_t& osError) {
    const int flags = fcntl(fd, F_GETFL);
    // The access mode is a field and not a set of bits: O_RDONLY is 0, so it has to be masked out
    // and compared.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        osError = EBADF;
        return false;
    }
    return true;
}

// access checks with the real user and group, not the effective ones.
bool MayWrite(const std::string& path, std::int32_t& osError) {
    if (access(path.c_str(), W_OK) == 0) return true;
    osError = errno;
    return false;
}

bool ReadSymbolicLink(const std::string& path, std::string& target) {
    char buffer[4096];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without an error and adds no terminator. A full buffer may
    // therefore be a cut one and counts as failure.
    if (length < 0 || static_cast<std::size_t>(length) == sizeof buffer) return false;
    target.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

// O_PATH gives a descriptor that only anchors the calls relative to the directory, and needs no
// read permission on it. Later names stay in this directory even if its path is renamed. It cannot
// be read or synced, so ListDirectory and SyncDirectory open "." through it.
bool OpenScratchDirectory(const std::string& directoryName, ScratchFile& scratch, std::int32_t& osError) {
    scratch.directoryName = directoryName;
    scratch.directory = open(directoryName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (scratch.directory >= 0) return true;
    osError = errno;
    return false;
}

// Prefers a file without a name, which the kernel drops by itself if the program dies;
// NameScratchFile links it later. Otherwise it creates a named file at once, registered for the
// stop handler. The umask applies to the permissions either way.
bool CreateScratchFile(ScratchFile& scratch, std::uint32_t permissions, std::int32_t& osError) {
    if (NamelessFilesUsable()) {
        scratch.fd = openat(scratch.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
        if (scratch.fd >= 0) return true;
        // Only a file system without nameless files is given a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            osError = errno;
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        NewScratchName(scratch);
        const sigset_t previous = HoldStopSignals();
        // O_EXCL makes an existing name fail with EEXIST, which leads to another attempt under a
        // new name; no existing file is opened or overwritten.
        scratch.fd = openat(scratch.directory, scratch.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        // Saved at once, because the calls that follow may change errno. On success the value
        // means nothing.
        osError = errno;
        if (scratch.fd >= 0) {
            scratch.named = true;
            RememberName(scratch);
        }
        RestoreSignals(previous);
        if (scratch.fd >= 0) return true;
        if (osError != EEXIST) return false;
    }
    return false;
}

// Copies owner, group and mode from the file about to be replaced, as far as the system permits.
// If that file cannot be examined, the scratch file stays as created, and failures are not
// reported.
void KeepOwnershipAndMode(const ScratchFile& scratch, const std::string& replaced) {
    struct stat file {};
    if (stat(replaced.c_str(), &file) != 0) return;
    // The owner first: changing it clears the set-id bits. A user who may not
    // give the file away may still give it one of the user's groups.
    if (fchown(scratch.fd, file.st_uid, file.st_gid) != 0) {
        const int ignored = fchown(scratch.fd, static_cast<uid_t>(-1), file.st_gid);
        (void)ignored;
    }
    // Sets the mode exactly, since fchmod ignores the umask. The mask 07777 keeps the permission,
    // set-id and sticky bits and drops the file type.
    const int ignored = fchmod(scratch.fd, file.st_mode & 07777);
    (void)ignored;
}

// Gives a nameless file a name in its directory, which the later rename needs; a file created with
// a name is left alone.
bool NameScratchFile(ScratchFile& scratch, std::int32_t& osError) {
    if (scratch.named) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(scratch.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        NewScratchName(scratch);
        const sigset_t previous = HoldStopSignals();
        // The /proc entry is a symbolic link, and AT_SYMLINK_FOLLOW makes linkat link the open
        // file behind it. linkat never replaces an existing name, so a clash gives EEXIST and
        // another attempt.
        const bool linked = linkat(AT_FDCWD, self.c_str(), scratch.directory, scratch.name, AT_SYMLINK_FOLLOW) == 0;
        osError = errno;
        if (linked) {
            scratch.named = true;
            RememberName(scratch);
        }
        RestoreSignals(previous);
        if (linked) return true;
        if (osError != EEXIST) return false;
    }
    return false;
}

// The rename replaces the final name in one step, so a reader finds either the old file or the new
// one. The scratch file must have a name by now. Its descriptors stay open for DiscardScratchFile
// to close.
bool RenameScratchFile(ScratchFile& scratch, const std::string& finalName, std::int32_t& osError) {
    if (renameat(scratch.directory, scratch.name, scratch.directory, finalName.c_str()) != 0) {
        osError = errno;
        return false;
    }
    // A stop signal between the rename and ForgetName makes the handler unlink the old scratch
    // name, which by then no longer exists.
    scratch.named = false;
    ForgetName(scratch);
    return true;
}

// Removes the name before the slot is freed, so a stop signal in between still finds it, and
// before the directory descriptor it relies on is closed. After a successful rename it only closes
// the descriptors. The reset fields make a second call do nothing.
void DiscardScratchFile(ScratchFile& scratch) {
    if (scratch.named) unlinkat(scratch.directory, scratch.name, 0);
    scratch.named = false;
    ForgetName(scratch);
    if (scratch.fd >= 0) close(scratch.fd);
    if (scratch.directory >= 0) close(scratch.directory);
    scratch.fd = scratch.directory = -1;
}

// Flushes the directory's entries, so that a finished rename can survive a power loss; syncing the
// file alone does not cover its name. Failures are not reported.
void SyncDirectory(const ScratchFile& scratch) {
    const int fd = openat(scratch.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Opens without O_CREAT or O_TRUNC: the target must exist and keeps its content at this point.
// Opening a FIFO waits for a reader, and a signal may interrupt that wait, hence the loop. A
// socket cannot be opened by name and is connected to as a stream instead.
int OpenInPlace(const std::string& name, FileKind kind, std::int32_t& osError) {
    int fd = -1;
    if (kind != FileKind::Socket) {
        do {
            fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        osError = fd < 0 ? errno : 0;
        return fd;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminator: with Linux's 108 bytes, 107 characters fit and 108
    // are refused.
    if (name.size() >= sizeof address.sun_path) {
        osError = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    // Taken before close, which could overwrite the reason for the failure.
    osError = errno;
    if (fd >= 0) close(fd);
    return -1;
}

// Uses the caller's fixed name, so an existing file is a failure and no other name is tried. The
// name and its terminator must fit in MAX_SCRATCH_NAME bytes. Creation and registration share one
// hold of the stop signals.
bool CreateNamedScratch(ScratchFile& scratch, const char* name, std::int32_t& osError) {
    std::memcpy(scratch.name, name, std::strlen(name) + 1);
    const sigset_t previous = HoldStopSignals();
    scratch.fd = openat(scratch.directory, scratch.name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    osError = errno;
    if (scratch.fd >= 0) {
        scratch.named = true;
        RememberName(scratch);
    }
    RestoreSignals(previous);
    return scratch.fd >= 0;
}

bool ListDirectory(const ScratchFile& in, std::vector<std::string>& names) {
    names.clear();
    const int fd = openat(in.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // From here on the stream owns fd and closedir closes it; only when fdopendir fails is it
    // closed by hand.
    DIR* directory = fdopendir(fd);
    if (directory == nullptr) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    return true;
}

bool RemoveName(const ScratchFile& in, const std::string& name) { return unlinkat(in.directory, name.c_str(), 0) == 0; }

bool RenameName(const ScratchFile& in, const std::string& from, const std::string& to, std::int32_t& osError) {
    if (renameat(in.directory, from.c_str(), in.directory, to.c_str()) == 0) return true;
    osError = errno;
    return false;
}

bool LinkName(const ScratchFile& in, const std::string& existing, const std::string& newName,
              std::int32_t& osError) {
    if (linkat(in.directory, existing.c_str(), in.directory, newName.c_str(), 0) == 0) return true;
    osError = errno;
    return false;
}

// O_NOFOLLOW refuses a symbolic link as the last part of the name, so the file opened is the
// directory's own entry and not one elsewhere.
int OpenNameForReading(const ScratchFile& in, const std::string& name, std::int32_t& osError) {
    const int fd = openat(in.directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    osError = fd < 0 ? errno : 0;
    return fd;
}

// Creates the file if absent and keeps the content of an existing one, unlike CreateNewName, which
// fails if the name is taken.
int OpenNameForUpdate(const ScratchFile& in, const std::string& name, std::int32_t& osError) {
    const int fd = openat(in.directory, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    osError = fd < 0 ? errno : 0;
    return fd;
}

int CreateNewName(const ScratchFile& in, const std::string& name, std::int32_t& osError) {
    const int fd = openat(in.directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    osError = fd < 0 ? errno : 0;
    return fd;
}

// Foresees a rename that the system would refuse, before the work is done. True means only that no
// obstacle was found: a path that cannot be examined, or is no regular file, also passes, and the
// rename itself then decides.
bool MayReplace(const std::string& path, const std::string& directory, std::int32_t& osError) {
    struct stat file {};
    struct stat folder {};
    if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || stat(directory.c_str(), &folder) != 0) {
        return true;
    }
    const uid_t user = geteuid();
    // In a sticky directory such as /tmp, an entry may be replaced only by the file's owner, the
    // directory's owner or root.
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && folder.st_uid != user) {
        osError = EPERM;
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return true;
    int flags = 0;
    // An immutable or append-only file cannot be renamed over, whatever its permissions. File
    // systems without these flags fail the ioctl, which counts as not fixed.
    const bool fixed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    close(fd);
    if (fixed) osError = EPERM;
    return !fixed;
}

// With the signal ignored, writing to a pipe without a reader fails with EPIPE, which the program
// can report, instead of ending it.
void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = StopHandler;
    sigemptyset(&action.sa_mask);
    // Each handler run blocks all three signals, so a second stop signal cannot interrupt the
    // cleanup.
    for (int signalNumber : STOP_SIGNALS) sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : STOP_SIGNALS) sigaction(signalNumber, &action, nullptr);
}

// The old mask is dropped, so UnblockStopSignals is the counterpart, not RestoreSignals. A stop
// signal that arrives meanwhile stays pending and is delivered on unblocking.
void BlockStopSignals() { HoldStopSignals(); }

void UnblockStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signalNumber : STOP_SIGNALS) sigaddset(&stops, signalNumber);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

#endif
