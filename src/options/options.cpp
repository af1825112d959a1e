// The command line: its options, the usage, help and version texts, and the
// usage errors, all decided before the run asks its first question.
#include "options/options.h"

#include <iostream>
#include <string>
#include <vector>

#include "files/report_files.h"
#include "recordio/record_format.h"

namespace {

// The one line of usage, as the usage errors and --help give it.
constexpr std::string_view USAGE =
    "cclink [--report FILE] [--json FILE] [--plot FILE] [--help] [--version] < ANSWERS";

constexpr std::string_view HELP_POINTER = "Try 'cclink --help' for more information.";

constexpr std::string_view LINK_USAGE =
    "cclink link FILE [--report FILE] [--json FILE] [--plot FILE] [--help] [--version]";

constexpr std::string_view LINK_HELP_POINTER = "Try 'cclink link --help' for more information.";

// ReadCommandLine prints the usage line and a blank line before this text, so it does not begin
// with the usage itself.
constexpr std::string_view LINK_HELP_TEXT =
    "Links the item tables that the link file FILE (TOML) names: the FROM test's\n"
    "items onto the TO test's ability scale (theta* = A theta + K), for any mix of\n"
    "1PL, 2PL, 3PL, GRM, GPCM, PCM and NRM items, by the Stocking-Lord or the\n"
    "Haebara criterion, one way or symmetric, on uniform, normal, quadrature or\n"
    "given weights. Mean/mean and mean/sigma are reported beside them. Every path\n"
    "in the link file is relative to its directory. Nothing is asked.\n"
    "A link file with [[forms]] is a network file: many forms onto the scale of\n"
    "its base form, by chains of direct links, the average of several paths, or\n"
    "all at once (Haberman's least squares or the joint HB or SL criterion),\n"
    "with the checks of the network.\n"
    "\n"
    "Options (more outputs besides those of the link file's [output]):\n"
    "  --report FILE   write the linking report (text) to FILE\n"
    "  --json FILE     write the same report as JSON to FILE\n"
    "  --plot FILE     write a picture of the link (SVG) to FILE\n"
    "  --help          show this text and end\n"
    "  --version       show the program's name and version and end\n"
    "An option may also be written as --report=FILE.\n"
    "\n"
    "Exit status:\n"
    "  0   done: every output written\n"
    "  1   the link failed (no stationary point, or A and K not identified):\n"
    "      only the text and JSON reports asked for are written, saying why\n"
    "  64  the command line cannot be used\n"
    "  65  the link file or a table it names cannot be used (file:line:column: what)\n"
    "  66  an input cannot be opened\n"
    "  73  an output cannot be created\n"
    "Every input is read and checked before any output is touched.\n";

// The command whose usage a usage error shows: the one read last.
bool linkCommandRead = false;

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
    "question and written only after a complete run, all files or none. A FILE\n"
    "that is /dev/stdout, /dev/fd/N, a FIFO or a device is written into.\n"
    "\n"
    "Exit status:\n"
    "  0   complete run: the listing, the output files and the report files written\n"
    "  1   failure stop: a file could not be opened, read or written, or a field\n"
    "      could not be read, or a report FILE could not be written after the run\n"
    "      (the message is on the standard error output)\n"
    "  2   early stop: the anchor lists or the nominal pairing do not fit (see\n"
    "      KOV.LIS and the console); no report files are written\n"
    "  64  the command line cannot be used, or a FILE is a directory or the file\n"
    "      of the standard input, output or error output; nothing is asked\n"
    "  73  a report FILE cannot be created; nothing is asked\n";

// The options that take a file name, and the field each fills.
struct FileOption {
    // Holds the dashes too, as it is compared with the argument up to any '='.
    std::string_view name;
    std::string ProgramOptions::*file;
};

// The parser, AskedReports and the messages all work from this table, so a new file option needs a
// row here and a field in ProgramOptions. The usage and help texts are written out separately and
// must be changed with it. The order of the rows is the order in which AskedReports lists the
// files.
constexpr FileOption FILE_OPTIONS[] = {
    {"--report", &ProgramOptions::reportFile},
    {"--json", &ProgramOptions::jsonFile},
    {"--plot", &ProgramOptions::plotFile},
};

}  // namespace

// Does not return: it writes the fault with the usage and then the pointer to --help, and throws
// RunEnd, which carries the exit status out through the callers. ReadCommandLine relies on that,
// for instance when it uses option after the test for null.
[[noreturn]] void UsageError(const std::string& what) {
    const std::string command = std::string(PROGRAM_NAME) + (linkCommandRead ? " link" : "");
    WriteErrorLine(command + ": " + what + "; usage: " + std::string(linkCommandRead ? LINK_USAGE : USAGE));
    WriteErrorLine(linkCommandRead ? LINK_HELP_POINTER : HELP_POINTER);
    throw RunEnd{USAGE_EXIT_STATUS};
}

// The wording follows the command that ReadCommandLine saw last; before any command line is read
// it is that of the dialogue.
std::string CannotWriteWords(const std::string& name) {
    return std::string(PROGRAM_NAME) + (linkCommandRead ? " link: cannot write " : ": cannot write the report ") + name;
}

// An empty field means that the option was not given. The result follows the rows of FILE_OPTIONS
// and not the command line, so --plot p --json j lists the JSON file first.
std::vector<AskedReport> AskedReports(const ProgramOptions& options) {
    std::vector<AskedReport> asked;
    for (const FileOption& option : FILE_OPTIONS) {
        const std::string& fileName = options.*(option.file);
        if (!fileName.empty()) asked.push_back({option.name, fileName});
    }
    return asked;
}

namespace {

// The options' file names, in the order of FILE_OPTIONS, with their option names.
struct NamedFile {
    // A view of a name in FILE_OPTIONS, which lasts for the whole program, so nothing has to be
    // copied.
    std::string_view option;
    std::string fileName;
};

// Each file is compared with the listing and then with the files before it, so every pair is
// tested once: for three files (1, 0), then (2, 0) and (2, 1). The first clash ends the run, and
// its message names the option given earlier first.
void CheckDistinctFiles(const std::vector<NamedFile>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        // SameFile is asked, not a comparison of the two texts, because one file can be named in
        // more than one way.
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

// CCLINK_VERSION is defined by the build, from the project's version.
std::string_view ProgramVersion() { return CCLINK_VERSION; }

// Arguments are taken from left to right and the first one that decides the run ends it: --help
// before a wrong option shows the help, while after it the usage error comes first. Returning
// normally means that the command line can be used.
void ReadCommandLine(int argc, const char* const argv[], ProgramOptions& options) {
    options = ProgramOptions{};
    // The word link is the command only as the first argument. Later in a dialogue run it is an
    // unexpected argument, unless it follows an option as its file name.
    options.link = argc >= 2 && std::string_view(argv[1]) == "link";
    // Set before the first possible UsageError, which picks its usage line by it. It is assigned
    // on each call, so an earlier link command leaves nothing behind.
    linkCommandRead = options.link;
    std::vector<NamedFile> files;
    for (int i = options.link ? 2 : 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::cout << "Usage: " << (options.link ? LINK_USAGE : USAGE) << "\n\n"
                      << (options.link ? LINK_HELP_TEXT : HELP_TEXT);
            // Flushed before the throw, so the text is out however the run is then ended.
            std::cout.flush();
            throw RunEnd{0};
        }
        if (argument == "--version") {
            std::cout << PROGRAM_NAME << ' ' << ProgramVersion() << '\n';
            std::cout.flush();
            throw RunEnd{0};
        }
        // A lone '-' and an empty argument are shorter than 2 and so count as plain arguments, not
        // as options.
        if (argument.size() < 2 || argument[0] != '-') {
            // The link command takes one plain argument, its link file, before or after the
            // options. A second one falls through to the error below.
            if (options.link && options.linkFile.empty()) {
                options.linkFile = argument;
                continue;
            }
            // The length must exceed 5, so that a name stands before the ending: a.toml has 6
            // characters and is compared from position 1, while .toml alone gets no hint.
            const bool linkFile = !options.link && argument.size() > 5 &&
                                  argument.compare(argument.size() - 5, 5, ".toml") == 0;
            UsageError("unexpected argument '" + argument + "'" +
                       (linkFile ? " (to read a link file, give cclink link " + argument + ")" : ""));
        }
        // The split is at the first '=', so --report=a=b names the file a=b. Without one, find
        // gives npos and substr takes the whole argument as the name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const FileOption* option = nullptr;
        // Names must match in full, so --rep is unknown. The rows have different names, so at most
        // one matches and the loop needs no break.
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
            // The increment consumes the file name, so the loop does not meet it again as an
            // argument. An empty next argument begins with the terminating zero, not '-', so it is
            // taken here and refused below, as --report= is.
            fileName = argv[++i];
        }
        // A following option, or nothing, is no file name; a file whose name
        // begins with '-' is named as ./-name or with '='.
        if (fileName.empty()) {
            UsageError("option '" + name + "' needs a file name");
        }
        std::string& field = options.*(option->file);
        // A filled field can stand for "given before" because empty names were refused above.
        // --report a --report a is an error too, although both name the same file.
        if (!field.empty()) {
            UsageError("option '" + name + "' is given twice");
        }
        field = fileName;
        // Kept beside the options in the order given, so that a clash of two files can be reported
        // with their option names.
        files.push_back({option->name, fileName});
    }
    if (options.link) {
        if (options.linkFile.empty()) UsageError("no link file");
        return;   // the link command checks its outputs against its inputs and each other
    }
    // Reached by the dialogue run alone, whose listing KOV.LIS is one of the names checked.
    CheckDistinctFiles(files);
}
