// Files written whole, all or nothing, from the bytes their writers return
// (the report files' writing, whatever way in named the files).
#pragma once

#include <string>
#include <vector>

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
