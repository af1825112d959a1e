// The report files and every other output written whole: where each may go,
// checked before anything is written, and their writing all or nothing.
#pragma once

#include <string>
#include <vector>

#include "options/options.h"

// The start of the line that says an output cannot be written, in the words of
// the command read: "cclink: cannot write the report NAME" for the dialogue's
// report files, "cclink link: cannot write NAME" for the link command's outputs.
std::string CannotWriteWords(const std::string& name);

// Before the first question, decides where each report file goes and that it
// can go there. A file that cannot be a report (a directory, a block device,
// the regular file of the standard input, output or error output) is a usage
// error (USAGE_EXIT_STATUS); one that cannot be created or written ends the
// program with UNCREATABLE_EXIT_STATUS and a line naming the file and the
// cause. No file is touched. Then the files are kept from the run's units and
// the lock on the listing is kept until the program ends.
void CheckReportFiles(const ProgramOptions& options);

// How a list of files written whole is kept from a second run: the link
// command takes the lock ".cclink-NAME.lock" beside the first file replaced,
// held until the program ends, so that a second run writing the same set is
// refused with UNCREATABLE_EXIT_STATUS and "cclink link: another run is
// writing FILE" (the dialogue's run holds the listing's lock instead).
struct OutputOwner {
    bool lockBesideFirst = false;
};

// The same for any list of files to be written whole by WriteReportFiles, each
// with the option that named it (empty for a file no option named: one that
// cannot be a report is then refused as a file that cannot be created). An
// existing file that cannot be replaced (immutable, or another user's in a
// sticky directory) is refused here. What a run that ended in the middle of
// its renames left in the files' directories is completed first.
void CheckOutputFiles(const std::vector<AskedReport>& asked, const OutputOwner& owner);

// A report file's name and its whole content.
struct ReportFile {
    std::string fileName;
    std::string bytes;
};

// After a complete run, writes every file whole, all or nothing: a regular file
// (a symbolic link is followed) is written to a scratch file beside it
// (nameless where the system has such files), forced to the device, and only
// when every file is complete are they renamed over their final names, keeping
// owner, group and mode; a device, a FIFO, a pipe, a socket or an open
// descriptor (/dev/stdout, /dev/fd/N; CON, NUL, \\.\pipe\NAME) is written
// into. When one fails no file is renamed, no scratch file is left, and the
// program ends with FAILURE_EXIT_STATUS and a line naming the file and the
// cause (RunEnd); a rename refused after others is undone first, the old files
// put back. The renames are made under a journal in each directory, so that a
// run ended at any moment is completed by the next in that directory. Names
// given to CheckOutputFiles (all of them or some) are not looked up again.
void WriteReportFiles(const std::vector<ReportFile>& files);

// Completes the sets that runs ended in the middle of their renames left in
// the directory (the current one for the dialogue's listing).
void RecoverOutputDirectory(const std::string& directory);
