// The report files and every other output written whole: where each may go,
// checked before anything is written, and their writing all or nothing.
#pragma once

#include <string>
#include <vector>

#include "files/whole_files.h"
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

// Completes the sets that runs ended in the middle of their renames left in
// the directory (the current one for the dialogue's listing).
void RecoverOutputDirectory(const std::string& directory);
