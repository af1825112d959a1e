// The program's command line: the files of the linking report, the usage, help
// and version texts, and the check and whole-file writing of the files the
// options name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's name and version, as --version and the report give them.
constexpr std::string_view PROGRAM_NAME = "cclink";
std::string_view ProgramVersion();

// Exit status of a command line that cannot be used.
constexpr std::int32_t USAGE_EXIT_STATUS = 64;

// The units named in the failure messages of the report files. No unit of the
// run uses them; the files are written whole, not through the record engine.
constexpr std::int32_t REPORT_UNIT = 16;
constexpr std::int32_t JSON_UNIT = 17;
constexpr std::int32_t PLOT_UNIT = 18;

// The files the command line asks for; an empty name asks for nothing.
struct ProgramOptions {
    std::string reportFile;   // --report: the text report
    std::string jsonFile;     // --json: the same content as JSON
    std::string plotFile;     // --plot: the picture of the link
};

inline bool AnyReportAsked(const ProgramOptions& options) {
    return !options.reportFile.empty() || !options.jsonFile.empty() || !options.plotFile.empty();
}

// Reads the arguments after the program's name (argv[1] to argv[argc - 1]) into
// options (Out). --help and --version write their text to the standard output
// and end the program with status 0; an unknown option, an option without its
// file name, an option given twice, two options naming one file, an option
// naming the listing KOV.LIS, or an argument that is no option writes one usage
// line and a pointer to --help to the standard error output and ends the
// program with USAGE_EXIT_STATUS. Both ends throw RunEnd; nothing is asked and
// no file is touched.
void ReadCommandLine(int argc, const char* const argv[], ProgramOptions& options);

// True when the two names, relative to the current directory, name one file.
bool SameFile(const std::string& first, const std::string& second);

// Checks that each file the options name can be created where it is to be
// written, by creating and removing a scratch file beside it. A refusal ends the
// program with the failure stop of that file's unit (RunEnd); no other file is
// touched.
void CheckReportFiles(const ProgramOptions& options);

// Writes text as the whole content of the file fileName: into a scratch file
// beside it, then renamed over it, so a reader sees the old file or the new one,
// never a part. A refusal ends the program with the failure stop of unit (RunEnd)
// and leaves the old file as it was.
void WriteWholeFile(const std::string& fileName, std::int32_t unit, std::string_view text);
