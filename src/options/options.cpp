// The command line: its options, the usage, help and version texts, and the
// usage errors, all decided before the run asks its first question.
#include "options/options.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "recordio/record_format.h"

#ifndef CCLINK_VERSION
#error "CCLINK_VERSION is defined by the build from the project's version"
#endif

namespace {

// The one line of usage, as the usage errors and --help give it.
constexpr std::string_view USAGE =
    "cclink [--report FILE] [--json FILE] [--plot FILE] [--help] [--version] < ANSWERS";

constexpr std::string_view HELP_POINTER = "Try 'cclink --help' for more information.";

constexpr std::string_view HELP_TEXT =
    "Links the item parameters of a FROM test onto the ability metric of a TO\n"
    "test (theta* = A theta + K) by the characteristic-curve method.\n"
    "\n"
    "The dialogue is read from the standard input, so a run can be typed or\n"
    "scripted:\n"
    "  cclink --report link.txt --json link.json < answers.txt\n"
    "The listing KOV.LIS and the output files are written as in a run without\n"
    "options.\n"
    "\n"
    "A link file can drive a link instead of the dialogue, for mixed-format tests,\n"
    "weights and symmetric criteria: cclink link FILE (see cclink link --help).\n"
    "\n"
    "Options:\n"
    "  --report FILE   after a complete run, write the linking report (text) to FILE\n"
    "  --json FILE     after a complete run, write the same report as JSON to FILE\n"
    "  --plot FILE     after a complete run, write a picture of the link (SVG) to FILE\n"
    "  --help          show this text and end\n"
    "  --version       show the program's name and version and end\n"
    "An option may also be written as --report=FILE. Each FILE must differ from\n"
    "KOV.LIS and from the other options' files; it is checked before the first\n"
    "question and written whole, only after a complete run.\n"
    "\n"
    "Exit status:\n"
    "  0   complete run: the listing, the output files and the report files written\n"
    "  1   failure stop: a file could not be opened, read or written, or a field\n"
    "      could not be read (the message is on the standard error output)\n"
    "  2   early stop: the anchor lists or the nominal pairing do not fit (see\n"
    "      KOV.LIS and the console); no report files are written\n"
    "  64  the command line cannot be used; nothing is asked\n";

// The options that take a file name, and the field each fills.
struct FileOption {
    std::string_view name;
    std::string ProgramOptions::*file;
};

constexpr FileOption FILE_OPTIONS[] = {
    {"--report", &ProgramOptions::reportFile},
    {"--json", &ProgramOptions::jsonFile},
    {"--plot", &ProgramOptions::plotFile},
};

// Writes what is wrong with the command line, the usage and the pointer to
// --help to the standard error output; ends the program with USAGE_EXIT_STATUS.
[[noreturn]] void UsageError(const std::string& what) {
    WriteErrorLine(std::string(PROGRAM_NAME) + ": " + what + "; usage: " + std::string(USAGE));
    WriteErrorLine(HELP_POINTER);
    throw RunEnd{USAGE_EXIT_STATUS};
}

}  // namespace

// Subtle: one file may be spelled in many ways (./a, ../dir/a, a symbolic link,
// a second hard link). Two names are one file when their absolute forms agree
// lexically or after resolving the directories that exist, or when both exist
// and are the same device and inode.
bool SameFile(const std::string& first, const std::string& second) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path firstPath = fs::absolute(first, error).lexically_normal();
    const fs::path secondPath = fs::absolute(second, error).lexically_normal();
    if (firstPath == secondPath) return true;
    const fs::path firstResolved = fs::weakly_canonical(firstPath, error);
    const bool firstKnown = !error;
    const fs::path secondResolved = fs::weakly_canonical(secondPath, error);
    if (firstKnown && !error && firstResolved == secondResolved) return true;
    struct stat firstFile {};
    struct stat secondFile {};
    return stat(first.c_str(), &firstFile) == 0 && stat(second.c_str(), &secondFile) == 0 &&
           firstFile.st_dev == secondFile.st_dev && firstFile.st_ino == secondFile.st_ino;
}

namespace {

// The options' file names, in the order of FILE_OPTIONS, with their option names.
struct NamedFile {
    std::string_view option;
    std::string fileName;
};

void CheckDistinctFiles(const std::vector<NamedFile>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (SameFile(files[i].fileName, "KOV.LIS")) {
            UsageError("option '" + std::string(files[i].option) + "' names the listing KOV.LIS");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(files[j].fileName, files[i].fileName)) {
                UsageError("options '" + std::string(files[j].option) + "' and '" + std::string(files[i].option) +
                           "' name one file");
            }
        }
    }
}

}  // namespace

std::string_view ProgramVersion() { return CCLINK_VERSION; }

void ReadCommandLine(int argc, const char* const argv[], ProgramOptions& options) {
    options = ProgramOptions{};
    std::vector<NamedFile> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::cout << "Usage: " << USAGE << "\n\n" << HELP_TEXT;
            std::cout.flush();
            throw RunEnd{0};
        }
        if (argument == "--version") {
            std::cout << PROGRAM_NAME << ' ' << ProgramVersion() << '\n';
            std::cout.flush();
            throw RunEnd{0};
        }
        if (argument.size() < 2 || argument[0] != '-') {
            UsageError("unexpected argument '" + argument + "'");
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const FileOption* option = nullptr;
        for (const FileOption& candidate : FILE_OPTIONS) {
            if (candidate.name == name) option = &candidate;
        }
        if (option == nullptr) {
            UsageError("unknown option '" + name + "'");
        }
        std::string fileName;
        if (equals != std::string::npos) {
            fileName = argument.substr(equals + 1);
        } else if (i + 1 < argc && argv[i + 1][0] != '-') {
            fileName = argv[++i];
        }
        // A following option, or nothing, is no file name; a file whose name
        // begins with '-' is named as ./-name or with '='.
        if (fileName.empty()) {
            UsageError("option '" + name + "' needs a file name");
        }
        std::string& field = options.*(option->file);
        if (!field.empty()) {
            UsageError("option '" + name + "' is given twice");
        }
        field = fileName;
        files.push_back({option->name, fileName});
    }
    CheckDistinctFiles(files);
}
