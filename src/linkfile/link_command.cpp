// The link command: its command line, the reading and checking of every input,
// the link, and the outputs written whole only when everything else has
// succeeded. Nothing is asked and the standard input is not read.
#include "linkfile/link_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "files/report_files.h"
#include "linkfile/equating_request.h"
#include "linkfile/link_drift.h"
#include "linkfile/link_file.h"
#include "linkfile/link_run.h"
#include "linkfile/network_command.h"
#include "network/network.h"
#include "network/network_file.h"
#include "options/options.h"
#include "recordio/record_format.h"
#include "writers/equating_tables.h"
#include "writers/report_entry.h"

namespace {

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
enum class OutputKind : std::int32_t { Items, Report, Json, Plot, Equating, Abilities };

struct LinkOutput {
    OutputKind kind = OutputKind::Items;
    std::string fileName;
    std::string option;      // the command-line option, or "" for the link file
    std::string key;         // the link file's key
    SourcePlace place;
};

// The outputs that the command line's options name.
std::vector<LinkOutput> OptionOutputs(const ProgramOptions& options) {
    std::vector<LinkOutput> outputs;
    const struct {
        const char* option;
        OutputKind kind;
        const std::string& file;
    } named[] = {{"--report", OutputKind::Report, options.reportFile},
                 {"--json", OutputKind::Json, options.jsonFile},
                 {"--plot", OutputKind::Plot, options.plotFile}};
    for (const auto& output : named) {
        if (!output.file.empty()) outputs.push_back(LinkOutput{output.kind, output.file, output.option, "", {}});
    }
    return outputs;
}

// Every input file of the link: the link file, the tables, the anchors' and
// the weights' files.
std::vector<std::string> InputFiles(const LinkFile& link, const LinkInputs& inputs) {
    std::vector<std::string> files = {link.fileName, inputs.from.csv.fileName, inputs.to.csv.fileName};
    if (!link.anchors.empty() && link.anchors.front().file != link.fileName) files.push_back(link.anchors.front().file);
    if (!link.toScale.weightsFile.empty()) files.push_back(link.toScale.weightsFile);
    if (link.symmetric && !link.fromScale.weightsFile.empty()) files.push_back(link.fromScale.weightsFile);
    if (!link.abilities.empty()) files.push_back(link.abilities);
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
        if (!output.option.empty()) UsageError("option '" + output.option + "' " + what);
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

// An output of the link as the report entry takes it: a report of the record,
// or the bytes of a carried table or the equating's table.
RecordOutput OutputOf(const LinkOutput& output, const LinkInputs& inputs, const LinkAnalysis& record) {
    const CoefficientEstimate& chosen = record.summary.estimate;
    switch (output.kind) {
        case OutputKind::Items: return {output.fileName, std::nullopt, CarriedItemTable(inputs.from, chosen.A, chosen.K)};
        case OutputKind::Report: return {output.fileName, RecordReport::Text, ""};
        case OutputKind::Json: return {output.fileName, RecordReport::Json, ""};
        case OutputKind::Plot: return {output.fileName, RecordReport::Picture, ""};
        case OutputKind::Equating: return {output.fileName, std::nullopt, EquatingCsv(record.equating)};
        case OutputKind::Abilities:
            return {output.fileName, std::nullopt, CarriedAbilityTable(inputs.abilities, chosen.A, chosen.K)};
    }
    return {output.fileName, std::nullopt, ""};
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

// A link that gives no A and K: the text and JSON reports asked for say why,
// written all or nothing; no other output is. Returns the status of a failed
// link.
std::int32_t FailedLink(const LinkAnalysis& record, const LinkInputs& inputs, const std::vector<LinkOutput>& outputs) {
    std::vector<RecordOutput> files;
    std::vector<std::string> written;
    for (const LinkOutput& output : outputs) {
        if (output.kind != OutputKind::Report && output.kind != OutputKind::Json) continue;
        files.push_back(OutputOf(output, inputs, record));
        written.push_back(output.fileName);
    }
    WriteRecordOutputs(record, files);
    for (const std::string& file : written) std::cout << "written: " << ShownText(file) << '\n';
    std::cout.flush();
    WriteErrorLine(std::string(PROGRAM_NAME) + " link: the link failed: " + record.summary.whyNot +
                   (written.empty() ? "; no output written" : "; only the report written"));
    return LINK_FAILURE_STATUS;
}

std::int32_t LinkStatus(const ProgramOptions& options) {
    // A network file (one with [[forms]]) links many forms.
    try {
        if (IsNetworkFile(options.linkFile)) return RunNetworkCommand(options);
    } catch (const LinkInputError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: cannot open " + error.file + ": " + error.reason));
        return LINK_NO_INPUT_STATUS;
    } catch (const LinkFileError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: " + Placed(error)));
        return LINK_DATA_STATUS;
    }
    LinkRun run;
    const LinkFile& link = run.link;
    const LinkInputs& inputs = run.inputs;
    const LinkAnalysis& record = run.record;
    std::vector<LinkOutput> outputs;
    LinkRunSteps steps;
    // Every output is named and checked before the link is made.
    steps.beforeLink = [&](const LinkFile&, const LinkInputs&) {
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
                            &LinkFile::outputEquatingPlace},
                           {OutputKind::Abilities, "abilities", &LinkFile::outputAbilities,
                            &LinkFile::outputAbilitiesPlace}};
        for (const auto& output : fileOutputs) {
            if (!(link.*output.file).empty()) {
                outputs.push_back(LinkOutput{output.kind, link.*output.file, "", output.key, link.*output.place});
            }
        }
        const std::vector<LinkOutput> named = OptionOutputs(options);
        outputs.insert(outputs.end(), named.begin(), named.end());
        CheckOutputNames(link, inputs, outputs);
        // Each output must be creatable before the link is made.
        if (const std::int32_t status = OutputsStatus(outputs); status != 0) throw RunEnd{status};
    };
    try {
        if (!RunLinkFile(options.linkFile, run, steps)) return FailedLink(record, inputs, outputs);
    } catch (const LinkInputError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: cannot open " + error.file + ": " + error.reason));
        return LINK_NO_INPUT_STATUS;
    } catch (const LinkFileError& error) {
        WriteErrorLine(ShownText(std::string(PROGRAM_NAME) + " link: " + Placed(error)));
        return LINK_DATA_STATUS;
    }
    const CoefficientEstimate& chosen = record.summary.estimate;
    std::vector<RecordOutput> files;
    for (const LinkOutput& output : outputs) files.push_back(OutputOf(output, inputs, record));
    // All or nothing; a failure ends with the report files' failure line and status.
    WriteRecordOutputs(record, files);
    std::cout << ShownText(link.title.empty() ? link.fileName : link.title) << '\n';
    std::cout << (link.method == CurveCriterion::Haebara ? "HB" : "SL") << (link.symmetric ? " symmetric" : " one way")
              << ": A = " << Fixed6(chosen.A) << ", K = " << Fixed6(chosen.K) << '\n';
    for (const LinkOutput& output : outputs) std::cout << "written: " << ShownText(output.fileName) << '\n';
    std::cout.flush();
    return 0;
}

}  // namespace

std::int32_t RunLinkCommand(const ProgramOptions& options) {
    try {
        return LinkStatus(options);
    } catch (const RunEnd& end) {
        return end.exitStatus;
    }
}
