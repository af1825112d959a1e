// The operating system behind one interface: files opened in binary on small
// integer descriptors, their identity on their device, the lock of the listing,
// whole-file replacement, the rules of full path names, the standard streams and
// the local time. platform_posix.cpp and platform_windows.cpp implement it; no
// other part of the program names an operating system's own interface.
//
// Every procedure that can be refused returns the refusal as an errno value
// (osError), which the failure stop describes and OpenFailureMessage sorts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a name, or an open descriptor, refers to. Everything but a regular file
// and a directory is written in place, never replaced.
enum class FileKind {
    Missing,           // no such file (or it cannot be looked at)
    Regular,           // a file on disk
    Directory,
    CharacterDevice,   // a terminal or console, the null device
    BlockDevice,
    Fifo,              // a pipe, named or not
    Socket,
    Other,
};

// A file's identity: the device it lives on and its number there (device and
// inode; volume serial number and file index). Two names or descriptors are one
// file when both identities are known and agree.
struct FileIdentity {
    FileKind kind = FileKind::Missing;
    std::uint64_t device = 0;
    std::uint64_t index = 0;
};

// True when both are existing files, regular or not, with the same identity.
bool IsSameFile(const FileIdentity& one, const FileIdentity& other);

// The identity of the file a name refers to (symbolic links followed).
FileIdentity NamedFileIdentity(const std::string& name);
// The identity of the file an open descriptor (a standard stream as well) holds.
FileIdentity OpenFileIdentity(int fd);

// Opens in binary, not inherited by programs the run starts. Each returns the
// descriptor, or -1 with osError.
// An existing file for reading alone.
int OpenForReading(const std::string& name, std::int32_t& osError);
// For reading and writing at its start, created empty when missing; nothing is
// cut off.
int OpenForUpdate(const std::string& name, std::int32_t& osError);
// A new file for writing; refused with EEXIST when the name exists.
int CreateNewFile(const std::string& name, std::int32_t& osError);
// An existing file, device or pipe for writing where it stands, without
// creating or cutting anything (a device is written in place, not replaced).
int OpenInPlace(const std::string& name, std::int32_t& osError);

// Reads at most size characters. Returns false with osError on a refusal; got is
// 0 at the end of the file.
bool ReadSome(int fd, char* buffer, std::size_t size, std::size_t& got, std::int32_t& osError);
// Writes all of text. Returns false with osError on a refusal.
bool WriteAll(int fd, std::string_view text, std::int32_t& osError);
// Moves the position count characters back from where it stands.
bool StepBack(int fd, std::int64_t count, std::int32_t& osError);
// Cuts the file off at its current position.
bool CutAtPosition(int fd, std::int32_t& osError);
// Asks the system to have the file's contents on its device before returning.
bool FlushToDevice(int fd, std::int32_t& osError);
bool CloseFile(int fd, std::int32_t& osError);
// A second descriptor of the same open file (its position and its lock shared),
// not inherited by programs the run starts; -1 when none can be made.
int DuplicateDescriptor(int fd);

// The lock that keeps a second run from writing one file: exclusive, taken
// without waiting, released when the descriptor is closed or the process ends.
enum class LockResult {
    Locked,
    HeldElsewhere,   // another process holds it
    Unsupported,     // the file system keeps no locks
};
LockResult LockExclusively(int fd);

// Puts the file named from in the place of the file named to, in one step: a
// reader sees the whole old file or the whole new one.
bool ReplaceWholeFile(const std::string& from, const std::string& to, std::int32_t& osError);
// Removes a name; a failure is not reported.
void RemoveFile(const std::string& name);

// Path rules: a full path starts at the root of a file system (on Windows with
// a drive letter and a separator, or as a UNC path \\server\share); both
// separators count where the system accepts both.
bool IsFullPath(std::string_view name);
bool IsPathSeparator(char c);
// The full path of name: as given when it is full, otherwise placed in the
// current directory. Nothing is resolved or normalised.
std::string FullPath(std::string_view name);

// The name of the device that takes everything and gives nothing.
extern const char* const NULL_DEVICE_NAME;

// Opens the null device on each of the standard input, output and error output
// that the program was started without, so that no file of the run is ever
// given their descriptors. Returns false when that fails.
bool OpenClosedStandardStreams();
// Puts the standard streams into binary mode: what is written and read is what
// the records hold (no line end is translated).
void UseBinaryStandardStreams();

// The local wall-clock time of day.
void LocalTimeOfDay(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds);
// This process's number, to make a scratch name that no other run uses.
std::int64_t ProcessNumber();
