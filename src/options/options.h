// The program's command line: the files of the linking report, the usage, help
// and version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program's name and version, as --version and the report give them.
constexpr std::string_view PROGRAM_NAME = "cclink";
std::string_view ProgramVersion();

// Exit status of a command line that cannot be used.
constexpr std::int32_t USAGE_EXIT_STATUS = 64;

// Exit status of a report file that cannot be created, found before the first
// question.
constexpr std::int32_t UNCREATABLE_EXIT_STATUS = 73;

// The files the command line asks for; an empty name asks for nothing.
struct ProgramOptions {
    bool link = false;        // the link command: cclink link FILE
    std::string linkFile;     // its link file
    std::string reportFile;   // --report: the text report
    std::string jsonFile;     // --json: the same content as JSON
    std::string plotFile;     // --plot: the picture of the link
};

// One file the command line asks for, with the option that names it.
struct AskedReport {
    std::string_view option;
    std::string fileName;
};

// The files asked for, in the order --report, --json, --plot.
std::vector<AskedReport> AskedReports(const ProgramOptions& options);

inline bool AnyReportAsked(const ProgramOptions& options) {
    return !options.reportFile.empty() || !options.jsonFile.empty() || !options.plotFile.empty();
}

// Reads the arguments after the program's name (argv[1] to argv[argc - 1]) into
// options (Out): the dialogue's options, or, after the word link, the link
// command's link file and options. --help and --version write their text to the standard output
// and end the program with status 0; an unknown option, an option without its
// file name, an option given twice, two options naming one file, an option
// naming the listing KOV.LIS, or an argument that is no option (a link file
// given without the word link is told so) writes the command's usage
// line and a pointer to --help to the standard error output and ends the
// program with USAGE_EXIT_STATUS. Both ends throw RunEnd; nothing is asked and
// no file is touched.
void ReadCommandLine(int argc, const char* const argv[], ProgramOptions& options);

// Writes what is wrong with the command line, the usage and the pointer to
// --help to the standard error output; ends the program with USAGE_EXIT_STATUS
// (RunEnd).
[[noreturn]] void UsageError(const std::string& what);
