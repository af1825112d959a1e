// The link command: its command line, the reading and checking of every input,
// the link, and the outputs written whole only when everything else has
// succeeded. Nothing is asked and the standard input is not read.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "equating/equating_request.h"
#include "linkfile/link_file.h"
#include "options/options.h"
#include "recordio/record_format.h"

namespace {

constexpr std::string_view LINK_USAGE = "cclink link FILE [--report FILE] [--json FILE] [--plot FILE]";

constexpr std::string_view LINK_HELP =
    "Links the item tables that the link file FILE (TOML) names: the FROM test's\n"
    "items onto the TO test's ability scale (theta* = A theta + K), for any mix of\n"
    "1PL, 2PL, 3PL, GRM, GPCM, PCM and NRM items, by the Stocking-Lord or the\n"
    "Haebara criterion, one way or symmetric, on uniform, normal, quadrature or\n"
    "given weights. Mean/mean and mean/sigma are reported beside them. Every path\n"
    "in the link file is relative to its directory. Nothing is asked.\n"
    "\n"
    "Options (more outputs besides those of the link file's [output]):\n"
    "  --report FILE   write the linking report (text) to FILE\n"
    "  --json FILE     write the same report as JSON to FILE\n"
    "  --plot FILE     write a picture of the link (SVG) to FILE\n"
    "  --help          show this text and end\n"
    "An option may also be written as --report=FILE.\n"
    "\n"
    "Exit status:\n"
    "  0   done: every output written\n"
    "  1   the link failed (no stationary point); no output written\n"
    "  64  the command line cannot be used\n"
    "  65  the link file or a table it names cannot be used (file:line:column: what)\n"
    "  66  an input cannot be opened\n"
    "  73  an output cannot be created\n"
    "Every input is read and checked before any output is touched.\n";

// The text with each control character (below U+0020, and DEL) written as
// \xHH, so that a name or a cell shown on the console or in a message cannot
// move the cursor, end the line or stand for something it is not.
std::string ShownText(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        shown += escaped;
    }
    return shown;
}

// One output: what it holds, where it goes and who named it.
enum class OutputKind : std::int32_t { Items, Report, Json, Plot, Equating };

struct LinkOutput {
    OutputKind kind = OutputKind::Items;
    std::string fileName;
    std::string option;      // the command-line option, or "" for the link file
    std::string key;         // the link file's key
    SourcePlace place;
};

struct LinkCommandLine {
    std::string linkFile;
    std::vector<LinkOutput> outputs;
};

struct UsageFault {
    std::string what;
};

void ReadLinkCommandLine(int argc, const char* const argv[], LinkCommandLine& line) {
    const struct {
        std::string_view name;
        OutputKind kind;
    } options[] = {{"--report", OutputKind::Report}, {"--json", OutputKind::Json}, {"--plot", OutputKind::Plot}};
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::cout << "Usage: " << LINK_USAGE << "\n\n" << LINK_HELP;
            std::cout.flush();
            throw RunEnd{0};
        }
        if (argument.size() < 2 || argument[0] != '-') {
            if (!line.linkFile.empty()) throw UsageFault{"unexpected argument '" + argument + "'"};
            line.linkFile = argument;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto* option = std::find_if(std::begin(options), std::end(options),
                                          [&](const auto& candidate) { return candidate.name == name; });
        if (option == std::end(options)) throw UsageFault{"unknown option '" + name + "'"};
        std::string fileName;
        if (equals != std::string::npos) {
            fileName = argument.substr(equals + 1);
        } else if (i + 1 < argc && argv[i + 1][0] != '-') {
            fileName = argv[++i];
        }
        if (fileName.empty()) throw UsageFault{"option '" + name + "' needs a file name"};
        for (const LinkOutput& output : line.outputs) {
            if (output.option == name) throw UsageFault{"option '" + name + "' is given twice"};
        }
        line.outputs.push_back(LinkOutput{option->kind, fileName, name, "", {}});
    }
    if (line.linkFile.empty()) throw UsageFault{"no link file"};
}

// Every input file of the link: the link file, the tables, the anchors' and
// the weights' files.
std::vector<std::string> InputFiles(const LinkFile& link, const LinkInputs& inputs) {
    std::vector<std::string> files = {link.fileName, inputs.from.csv.fileName, inputs.to.csv.fileName};
    if (!link.anchors.empty() && link.anchors.front().file != link.fileName) files.push_back(link.anchors.front().file);
    if (!link.toScale.weightsFile.empty()) files.push_back(link.toScale.weightsFile);
    if (link.symmetric && !link.fromScale.weightsFile.empty()) files.push_back(link.fromScale.weightsFile);
    if (link.equateGiven) {
        for (const PopulationRequest* population : {&link.equate.toPopulation, &link.equate.fromPopulation}) {
            if (!population->path.empty()) files.push_back(population->path);
        }
    }
    return files;
}

// An output that names an input or another output is refused: by the usage
// rule when an option names it, as a fault of the link file otherwise.
void CheckOutputNames(const LinkFile& link, const LinkInputs& inputs, const std::vector<LinkOutput>& outputs) {
    auto refuse = [&](const LinkOutput& output, const std::string& what) {
        if (!output.option.empty()) throw UsageFault{"option '" + output.option + "' " + what};
        throw LinkFileError{link.fileName, output.place.line, output.place.column, "[output] " + output.key + " " + what};
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& input : InputFiles(link, inputs)) {
            if (SameFile(outputs[i].fileName, input)) refuse(outputs[i], "names the input " + input);
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(outputs[i].fileName, outputs[j].fileName)) {
                refuse(outputs[i], "names the file " + outputs[j].fileName + " of another output");
            }
        }
    }
}

std::string OutputText(OutputKind kind, const LinkInputs& inputs, const MixedLinkResult& result,
                       const LinkRecordInput& record) {
    const MixedMethod& chosen = ChosenMethod(result);
    switch (kind) {
        case OutputKind::Items: return CarriedItemTable(inputs.from, chosen.A, chosen.K);
        case OutputKind::Report: return LinkRecordText(record);
        case OutputKind::Json: return LinkRecordJson(record);
        case OutputKind::Plot: return LinkRecordSvg(record);
        case OutputKind::Equating: return EquatingCsv(record.equating);
    }
    return std::string();
}

// The link command's own usage refusal, for an option whose file cannot be an
// output at all.
[[noreturn]] void LinkUsageError(const std::string& what) {
    WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: " + what) + "; usage: " + std::string(LINK_USAGE));
    WriteErrorLine("Try 'cclink link --help' for more information.");
    throw RunEnd{LINK_USAGE_STATUS};
}

// The outputs go through the report files' own procedures: checked by
// creating a scratch file beside each, written whole beside their names and
// renamed over them under a journal, the set under its lock. Every output is
// checked where it is to go before the link; 0 when all can be written, else
// the status of the refusal (its line is written).
std::int32_t OutputsStatus(const std::vector<LinkOutput>& outputs) {
    std::vector<AskedReport> asked;
    for (const LinkOutput& output : outputs) asked.push_back({output.option, output.fileName});
    OutputOwner owner;
    owner.program = std::string(PROGRAM_NAME) + " link";
    owner.what = "";
    owner.usage = LinkUsageError;
    owner.lockBesideFirst = true;
    try {
        CheckOutputFiles(asked, owner);
    } catch (const RunEnd& end) {
        return end.exitStatus;
    }
    return 0;
}

std::string Placed(const LinkFileError& error) {
    std::string text = error.file;
    if (error.line > 0) {
        text += ":" + std::to_string(error.line);
        if (error.column > 0) text += ":" + std::to_string(error.column);
    }
    return text + ": " + error.message;
}

std::int32_t LinkStatus(int argc, const char* const argv[]) {
    LinkCommandLine line;
    LinkFile link;
    LinkInputs inputs;
    std::vector<LinkOutput> outputs;
    try {
        ReadLinkCommandLine(argc, argv, line);
        ReadLinkFile(line.linkFile, link);
        ReadLinkInputs(link, inputs);
        const struct {
            OutputKind kind;
            const char* key;
            std::string LinkFile::*file;
            SourcePlace LinkFile::*place;
        } fileOutputs[] = {{OutputKind::Items, "items", &LinkFile::outputItems, &LinkFile::outputItemsPlace},
                           {OutputKind::Report, "report", &LinkFile::report, &LinkFile::reportPlace},
                           {OutputKind::Json, "json", &LinkFile::json, &LinkFile::jsonPlace},
                           {OutputKind::Plot, "plot", &LinkFile::plot, &LinkFile::plotPlace},
                           {OutputKind::Equating, "equating", &LinkFile::outputEquating,
                            &LinkFile::outputEquatingPlace}};
        for (const auto& output : fileOutputs) {
            if (!(link.*output.file).empty()) {
                outputs.push_back(LinkOutput{output.kind, link.*output.file, "", output.key, link.*output.place});
            }
        }
        outputs.insert(outputs.end(), line.outputs.begin(), line.outputs.end());
        CheckOutputNames(link, inputs, outputs);
    } catch (const UsageFault& fault) {
        try {
            LinkUsageError(fault.what);
        } catch (const RunEnd& end) {
            return end.exitStatus;
        }
    } catch (const LinkInputError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: cannot open " + error.file + ": " + error.reason));
        return LINK_NO_INPUT_STATUS;
    } catch (const LinkFileError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: " + Placed(error)));
        return LINK_DATA_STATUS;
    }
    // Each output must be creatable before the link is made.
    if (const std::int32_t status = OutputsStatus(outputs); status != 0) return status;
    MixedLinkResult result;
    std::string whyNot;
    if (!AnalyseMixedLink(inputs.problem, link.method, link.startGiven, link.startA, link.startK, result, whyNot)) {
        WriteErrorLine(std::string(PROGRAM_NAME) + " link: the link failed: " + whyNot + "; no output written");
        return LINK_FAILURE_STATUS;
    }
    // Every carried FROM parameter and population point must be a number before
    // anything is written.
    try {
        CheckCarriedItems(inputs.from, ChosenMethod(result).A, ChosenMethod(result).K);
        if (link.equateGiven) CheckCarriedPopulation(link.equate, ChosenMethod(result).A, ChosenMethod(result).K);
    } catch (const LinkFileError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: " + Placed(error)));
        return LINK_DATA_STATUS;
    }
    LinkRecordInput record;
    DescribeLink(link, inputs, result, record);
    // The equating after the link, from every FROM and TO item and the chosen A and K.
    if (link.equateGiven) {
        const MixedMethod& chosen = ChosenMethod(result);
        record.equatingPresent = true;
        record.equating = Equate(link.equate, inputs.from.items, inputs.to.items, chosen.A, chosen.K);
    }
    std::vector<ReportFile> files;
    for (const LinkOutput& output : outputs) {
        files.push_back({output.fileName, OutputText(output.kind, inputs, result, record)});
    }
    // All or nothing; a failure ends with the report files' failure line and status.
    WriteReportFiles(files);
    const MixedMethod& chosen = ChosenMethod(result);
    std::cout << ShownText(link.title.empty() ? link.fileName : link.title) << '\n';
    std::cout << (link.method == CurveCriterion::Haebara ? "HB" : "SL") << (link.symmetric ? " symmetric" : " one way")
              << ": A = " << Fixed6(chosen.A) << ", K = " << Fixed6(chosen.K) << '\n';
    for (const LinkOutput& output : outputs) std::cout << "written: " << ShownText(output.fileName) << '\n';
    std::cout.flush();
    return 0;
}

}  // namespace

std::int32_t RunLinkCommand(int argc, const char* const argv[]) {
    try {
        return LinkStatus(argc, argv);
    } catch (const RunEnd& end) {
        return end.exitStatus;
    }
}
