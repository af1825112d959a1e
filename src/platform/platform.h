// The operating system behind one interface: files opened in binary on small
// integer descriptors, their identity on their device, the lock of the listing,
// the rules of full path names, the standard streams and the local time; and for
// the report files, scratch files renamed over their final names, in-place
// writing of devices and pipes, and the stops that end the program from outside.
// platform_posix.cpp and report_os_posix.cpp implement it on POSIX systems,
// platform_windows.cpp and report_os_windows.cpp on Windows; no other part of the
// program names an operating system's own interface.
//
// Every procedure that can be refused returns the refusal as an errno value
// (osError), which the failure stop describes and OpenFailureMessage sorts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The identity of the file a name refers to (symbolic links followed); a name
// that cannot be looked at is FileKind::Missing.
FileIdentity NamedFileIdentity(const std::string& name);
// The identity of the file an open descriptor (a standard stream as well) holds.
FileIdentity OpenFileIdentity(int fd);
// As NamedFileIdentity, telling a name that names nothing (true, with
// FileKind::Missing) from one the system refuses to look at (false, osError).
bool LookUpFile(const std::string& name, FileIdentity& identity, std::int32_t& osError);
// As OpenFileIdentity; false with osError when fd is not open.
bool LookUpDescriptor(int fd, FileIdentity& identity, std::int32_t& osError);

// Opens in binary, not inherited by programs the run starts. Each returns the
// descriptor, or -1 with osError.
// An existing file for reading alone.
int OpenForReading(const std::string& name, std::int32_t& osError);
// For reading and writing at its start, created empty when missing; nothing is
// cut off.
int OpenForUpdate(const std::string& name, std::int32_t& osError);
// An existing device, pipe or socket of the kind given, for writing where it
// stands, without creating or cutting anything: a device or a pipe is opened, a
// socket connected to. Waits until a pipe has a reader (a FIFO) or a free
// instance (a Windows pipe).
int OpenInPlace(const std::string& name, FileKind kind, std::int32_t& osError);

// Reads at most size characters. Returns false with osError on a refusal; got is
// 0 at the end of the file.
bool ReadSome(int fd, char* buffer, std::size_t size, std::size_t& got, std::int32_t& osError);
// Writes all of text, waiting as long as the reader of a pipe takes. Returns
// false with osError on a refusal; a pipe whose reader has gone is EPIPE.
bool WriteAll(int fd, std::string_view text, std::int32_t& osError);
// Reads the whole file named (a regular file, a device or a pipe), at most
// maxBytes of it: Out content. TooLarge when it holds more (content then holds
// the first maxBytes + 1 bytes and nothing more is read); Refused with osError
// when it cannot be opened or read.
enum class WholeRead { Read, TooLarge, Refused };
WholeRead ReadWholeFile(const std::string& name, std::size_t maxBytes, std::string& content, std::int32_t& osError);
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

// Path rules: a full path starts at the root of a file system (on Windows with
// a drive letter and a separator, or as a UNC path \\server\share); both
// separators count where the system accepts both.
bool IsFullPath(std::string_view name);
bool IsPathSeparator(char c);
// Whether two full paths name one file by their spelling alone: byte for byte
// on POSIX systems, without regard to case on Windows, as its file systems
// compare names (so that two new files "Link.txt" and "link.txt" are one).
bool SameSpelling(const std::string& first, const std::string& second);
// The full path of name: as given when it is full, otherwise placed in the
// current directory. Nothing is resolved or normalised.
std::string FullPath(std::string_view name);

// The name of the device that takes everything and gives nothing.
extern const char* const NULL_DEVICE_NAME;
// The refusal of a write beyond the user's disk quota (ENOSPC itself where the
// system keeps no quotas).
extern const std::int32_t QUOTA_EXCEEDED_ERROR;

// The program's arguments, argv[0] to argv[argc - 1], as UTF-8: as given on
// POSIX systems, from the wide-character command line on Windows, whatever
// its code page, so that every name reaches the system's wide calls whole.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

// Opens the null device on each of the standard input, output and error output
// that the program was started without, so that no file of the run is ever
// given their descriptors. Returns false when that fails.
bool OpenClosedStandardStreams();
// Puts the standard streams into binary mode: what is written and read is what
// the records hold (no line end is translated).
void UseBinaryStandardStreams();

// True when a write to the standard output was refused because its reader has
// gone (a pipe into a program that stopped reading): osError is the refusal's
// errno.
bool IsStandardOutputReaderGone(std::int32_t osError);

// The local wall-clock time of day.
void LocalTimeOfDay(std::int32_t& hours, std::int32_t& minutes, std::int32_t& seconds);

// ---- The report files

// Out: fd, the descriptor that a name of the process's own streams or open
// descriptors stands for (/dev/stdout, /dev/fd/N); false for any other name.
bool DescriptorNamed(const std::string& name, int& fd);
// Whether descriptor fd is open for writing; false with EBADF when it is not
// open or open for reading only.
bool DescriptorWritable(int fd, std::int32_t& osError);
// Whether the current user may write the existing file, device or pipe named.
bool MayWrite(const std::string& name, std::int32_t& osError);
// When name is a symbolic link, the name it points to (Out: target; relative to
// the link's directory unless full) and true; false when it is no link.
bool ReadSymbolicLink(const std::string& name, std::string& target);

// A scratch file in a directory, renamed over its final name when complete.
// Where the system has nameless files (O_TMPFILE) it is first made without a
// name, so that no end of the program can leave it behind, and given a short
// scratch name beside the final name only just before its renaming; elsewhere
// it has its scratch name from the start. The stops (InstallStopHandlers)
// remove every named scratch file.
constexpr std::size_t MAX_SCRATCH_NAME = 32;
struct ScratchFile {
    std::string directoryName;   // the directory, as named
    int directory = -1;          // the directory, open for the *at calls (POSIX)
    int fd = -1;                 // the scratch file, open for writing
    bool named = false;          // it has its scratch name in the directory
    std::int32_t slot = -1;      // its entry among the names the stops remove
    char name[MAX_SCRATCH_NAME] = {};
    // The stem of its name (".cclink-" and eight letters or digits, the name of
    // the journal of its renames without ".journal"); empty: a random name.
    char stem[MAX_SCRATCH_NAME] = {};
};

// Opens the directory named for the scratch files (Out: scratch.directory).
bool OpenScratchDirectory(const std::string& directoryName, ScratchFile& scratch, std::int32_t& osError);
// Creates the scratch file in the directory with the permissions given (the
// user's file creation mask applies; Windows keeps none).
bool CreateScratchFile(ScratchFile& scratch, std::uint32_t permissions, std::int32_t& osError);
// Gives the scratch file the owner, group and permissions of the regular file
// named replaced, as far as the user may set them.
void KeepOwnershipAndMode(const ScratchFile& scratch, const std::string& replaced);
// Gives a nameless scratch file its scratch name; a named one has it.
bool NameScratchFile(ScratchFile& scratch, std::int32_t& osError);
// Renames the named scratch file over finalName (a name in its directory), in
// one step: a reader sees the whole old file or the whole new one.
bool RenameScratchFile(ScratchFile& scratch, const std::string& finalName, std::int32_t& osError);
// Removes the scratch file's name, if it still has one, and closes everything.
void DiscardScratchFile(ScratchFile& scratch);
// Forces the directory's entries onto the device, as far as it can; a failure
// changes nothing that was renamed.
void SyncDirectory(const ScratchFile& scratch);

// Creates a file of the name given in the directory that scratch has open,
// only when no such name exists, for reading and writing (permissions 0600),
// and has the stops remove it as they remove a named scratch file.
bool CreateNamedScratch(ScratchFile& scratch, const char* name, std::int32_t& osError);

// ---- Names in a directory, for the journal of the renames and its recovery.
// Each takes the directory that scratch has open (OpenScratchDirectory).

// The names the directory holds, "." and ".." left out; false when it cannot
// be read.
bool ListDirectory(const ScratchFile& in, std::vector<std::string>& names);
// Removes a name; false when it could not be removed.
bool RemoveName(const ScratchFile& in, const std::string& name);
// Renames from over to, in one step, replacing what to names.
bool RenameName(const ScratchFile& in, const std::string& from, const std::string& to, std::int32_t& osError);
// A second name, newName, for the file existing names (a hard link).
bool LinkName(const ScratchFile& in, const std::string& existing, const std::string& newName,
              std::int32_t& osError);
// Opens a name of the directory for reading alone; -1 with osError.
int OpenNameForReading(const ScratchFile& in, const std::string& name, std::int32_t& osError);
// Opens a name of the directory for reading and writing, created (0666, the
// user's creation mask applying) when missing; -1 with osError.
int OpenNameForUpdate(const ScratchFile& in, const std::string& name, std::int32_t& osError);
// Creates a name of the directory only when it does not exist (0600), for
// reading and writing; -1 with osError (EEXIST when it exists).
int CreateNewName(const ScratchFile& in, const std::string& name, std::int32_t& osError);
// Whether the existing regular file named path, in its directory, can be
// replaced by a rename: not when it is immutable or append-only, nor when the
// directory is sticky and neither the file nor the directory is the user's
// (EPERM), nor on Windows when it is read-only (EACCES).
bool MayReplace(const std::string& path, const std::string& directory, std::int32_t& osError);

// A write to a pipe whose reader has gone fails with EPIPE instead of ending
// the program.
void IgnoreBrokenPipes();
// From now on the stops from outside (SIGTERM, SIGINT and SIGHUP; on Windows
// Ctrl+C, Ctrl+Break, the console's closing, the logoff and the shutdown)
// remove the named scratch files, write one line to the standard error output
// and end the program with 128 and the signal's number (on Windows SIGINT's for
// Ctrl+C and Ctrl+Break, SIGHUP's for the closing, SIGTERM's for the others).
void InstallStopHandlers();
// While blocked, a stop waits until UnblockStopSignals, so that the renaming of
// the report files is not cut in two. Unblocking what is not blocked does
// nothing.
void BlockStopSignals();
void UnblockStopSignals();
