// The operating system's side of the report files: what a name is, scratch
// files in a directory and their renaming over the final name, in-place
// writing, and the signals that end the program. Each procedure is one small
// step, so that the report files' rules (report_files.cpp) use no system call
// of their own. A procedure that can fail returns false with osError set to the
// operating system's error number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

// What the operating system knows of a file.
struct FileFacts {
    FileKind kind = FileKind::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t permissions = 0;   // the mode's permission bits, with set-id and sticky
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

inline bool IsSameFile(const FileFacts& one, const FileFacts& other) {
    return one.kind != FileKind::Missing && other.kind != FileKind::Missing && one.device == other.device &&
           one.inode == other.inode;
}

// The file named path, symbolic links followed (Out: facts). A name that names
// nothing is FileKind::Missing and no failure.
bool StatFile(const std::string& path, FileFacts& facts, int& osError);

// The file open on descriptor fd (Out: facts).
bool StatDescriptor(int fd, FileFacts& facts, int& osError);

// Whether descriptor fd is open for writing; false with EBADF when it is not
// open or open for reading only.
bool DescriptorWritable(int fd, int& osError);

// Whether the current user may write the file named path.
bool MayWrite(const std::string& path, int& osError);

// When path is a symbolic link, its target as written in the link (Out: target)
// and true; false when path is no link (or names nothing).
bool ReadSymbolicLink(const std::string& path, std::string& target);

// A scratch file in a directory: first without a name (O_TMPFILE), so that no
// end of the program can leave it behind, then linked under a short scratch
// name beside the final name, and last renamed over it. Where the file system
// keeps no nameless files the scratch file is created under its scratch name at
// once. A named scratch file is removed by the stop signals' handler.
constexpr std::size_t MAX_SCRATCH_NAME = 32;
struct ScratchFile {
    int directory = -1;       // the directory, open for the *at calls
    int fd = -1;              // the scratch file, open for writing
    bool named = false;       // it has its scratch name in the directory
    std::int32_t slot = -1;   // its entry among the names the handler removes
    char name[MAX_SCRATCH_NAME] = {};
};

// Opens the directory named path for the scratch files (Out: scratch.directory).
bool OpenScratchDirectory(const std::string& path, ScratchFile& scratch, int& osError);

// Creates the scratch file in scratch.directory with the permissions given
// (the user's file creation mask applies).
bool CreateScratchFile(ScratchFile& scratch, std::uint32_t permissions, int& osError);

// Gives the scratch file the owner, group and permissions of the file it
// replaces, as far as the user may set them.
void KeepOwnershipAndMode(const ScratchFile& scratch, const FileFacts& replaced);

// Writes all of bytes to descriptor fd, waiting as long as the reader of a pipe
// takes.
bool WriteAllBytes(int fd, std::string_view bytes, int& osError);

// Forces what was written to fd onto the device.
bool SyncFile(int fd, int& osError);

// Links a nameless scratch file under its scratch name; a named one has it.
bool NameScratchFile(ScratchFile& scratch, int& osError);

// Renames the named scratch file over finalName (a name in its directory).
bool RenameScratchFile(ScratchFile& scratch, const std::string& finalName, int& osError);

// Removes the scratch file's name, if it still has one, and closes everything.
void DiscardScratchFile(ScratchFile& scratch);

// Forces the directory's entries onto the device, as far as it can be opened
// for that; a failure changes nothing that was renamed.
void SyncDirectory(const ScratchFile& scratch);

// Opens the existing non-regular file path for writing (Out: fd): a device or
// a FIFO is opened, a socket is connected to. A FIFO waits for its reader.
bool OpenInPlace(const std::string& path, FileKind kind, int& fd, int& osError);

void CloseDescriptor(int fd);

// A write to a pipe whose reader has gone fails with EPIPE instead of ending
// the program.
void IgnoreBrokenPipes();

// From now on SIGTERM, SIGINT and SIGHUP remove the named scratch files, write
// one line to the standard error output and end the program with 128 and the
// signal's number.
void InstallStopHandlers();

// While blocked, the stop signals wait until UnblockStopSignals, so that the
// renaming of the report files is not cut in two.
void BlockStopSignals();
void UnblockStopSignals();

// The named test hook: when the environment variable of that name holds a path,
// creates that file and waits until it is removed (at most a minute).
void HoldWhileFileExists(const char* environmentVariable);
