// The link command on a network file: every input read and checked, the
// direct links that the paths and checks need made by the one link engine,
// composed onto the base, and every output written whole only when all else
// has succeeded.
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "equating/equating.h"
#include "files/report_files.h"
#include "linkfile/equating_request.h"
#include "linkfile/network_command.h"
#include "network/network_build.h"
#include "network/network_run.h"
#include "options/options.h"
#include "recordio/record_format.h"
#include "writers/equating_tables.h"
#include "writers/network_report.h"

namespace {

// Runs a network file from reading to written outputs and turns each way it can end into an exit
// status. The list of outputs is built and checked in a hook that runs once the inputs are read
// and before any link is made, so a bad name costs no computation. Texts are then made from the
// finished record and written together. A folder created along the way is remembered, so that the
// failure paths handled here can take it away again.
struct NetworkOutput {
    std::string fileName;
    std::string option;   // the command-line option, or "" for the network file
    std::string key;      // the network file's key
    SourcePlace place;
    std::int32_t form = -1;   // a carried table: its form
    enum class Kind : std::int32_t { Table, Report, Json, Plot, Equating } kind = Kind::Report;
};

// Lists the carried tables first, then the network file's other outputs, then those of the command
// line. An option adds to the network file's output of the same kind and does not replace it. The
// order matters to CheckOutputNames, which blames the later of two clashing names.
std::vector<NetworkOutput> OutputsOf(const NetworkFile& network, const std::string& reportFile,
                                     const std::string& jsonFile, const std::string& plotFile) {
    std::vector<NetworkOutput> outputs;
    using Kind = NetworkOutput::Kind;
    if (!network.outputFolder.empty()) {
        // Trailing separators are cut before the file name is joined on: out// with form F2 gives
        // out/F2.csv. A lone / is kept, so the name never becomes empty.
        std::string folder = network.outputFolder;
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        for (std::size_t f = 0; f < network.forms.size(); ++f) {
            const std::string name = folder + "/" + network.forms[f].id + ".csv";
            outputs.push_back({name, "", "items", network.outputFolderPlace, static_cast<std::int32_t>(f), Kind::Table});
        }
    }
    const struct {
        const std::string& file;
        const char* key;
        SourcePlace place;
        Kind kind;
    } named[] = {{network.report, "report", network.reportPlace, Kind::Report},
                 {network.json, "json", network.jsonPlace, Kind::Json},
                 {network.plot, "plot", network.plotPlace, Kind::Plot},
                 {network.outputEquating, "equating", network.outputEquatingPlace, Kind::Equating}};
    for (const auto& output : named) {
        if (!output.file.empty()) outputs.push_back({output.file, "", output.key, output.place, -1, output.kind});
    }
    const struct {
        const std::string& file;
        const char* option;
        Kind kind;
    } options[] = {{reportFile, "--report", Kind::Report}, {jsonFile, "--json", Kind::Json},
                   {plotFile, "--plot", Kind::Plot}};
    for (const auto& output : options) {
        if (!output.file.empty()) outputs.push_back({output.file, output.option, "", {}, -1, output.kind});
    }
    return outputs;
}

// An output that names an input or another output is refused.
void CheckOutputNames(const NetworkFile& network, const NetworkInputs& inputs,
                      const std::vector<NetworkOutput>& outputs) {
    std::vector<std::string> files = {network.fileName};
    for (const ItemTable& table : inputs.tables) files.push_back(table.csv.fileName);
    for (const std::string& file : inputs.otherInputs) files.push_back(file);
    // Reports the clash where the user wrote the name: a command-line output as a usage error on
    // its option, any other at its key in the network file.
    auto refuse = [&](const NetworkOutput& output, const std::string& what) {
        if (!output.option.empty()) UsageError("option '" + output.option + "' " + what);
        throw LinkFileError{network.fileName, output.place.line, output.place.column,
                            "[output] " + output.key + " " + what};
    };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& input : files) {
            if (SameFile(outputs[i].fileName, input)) refuse(outputs[i], "names the input " + input);
        }
        // Comparing only with earlier outputs tests each pair once. If the network file and
        // --report both name r.txt, the option is the one refused, since options are listed last.
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(outputs[i].fileName, outputs[j].fileName)) {
                refuse(outputs[i], "names the file " + outputs[j].fileName + " of another output");
            }
        }
    }
}

std::string OutputText(const NetworkOutput& output, const NetworkInputs& inputs, const NetworkRecord& record) {
    using Kind = NetworkOutput::Kind;
    switch (output.kind) {
        case Kind::Table: {
            // The output's form number indexes both the record's forms and the input tables, so
            // the two must keep the same order. Only Table outputs carry a valid number; the
            // others hold -1.
            const NetworkCoefficients& c = record.forms[output.form].coefficients;
            return CarriedItemTable(inputs.tables[output.form], c.A, c.K);
        }
        case Kind::Report: return NetworkText(record);
        case Kind::Json: return NetworkJson(record);
        case Kind::Plot: return NetworkSvg(record);
        case Kind::Equating: return EquatingCsv(record.equating);
    }
    return std::string();
}

// A name of the network file (UTF-8) as a path, whatever the system's own
// encoding of narrow names.
std::filesystem::path Utf8Path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Tells whether this run created the folder, and so whether it may remove it. A status other than
// 0 means the folder could not be had and the run has to end.
struct FolderMade {
    std::string name;    // the folder made here, "" when it was there
    std::int32_t status = 0;
};

FolderMade MakeFolder(const NetworkFile& network) {
    FolderMade made;
    if (network.outputFolder.empty()) return made;
    std::error_code error;
    const std::filesystem::path folder = Utf8Path(network.outputFolder);
    // The overloads that take an error code are used throughout, so a file system failure becomes
    // a status here and not an exception.
    if (std::filesystem::is_directory(folder, error)) return made;
    if (std::filesystem::exists(folder, error)) {
        WriteErrorLine(std::string(PROGRAM_NAME) + " link: cannot write the carried tables into " +
                       network.outputFolder + ": it is not a folder");
        made.status = LINK_CANNOT_CREATE_STATUS;
        return made;
    }
    // create_directory makes one level only, so a missing parent folder ends up here as an error.
    if (!std::filesystem::create_directory(folder, error)) {
        WriteErrorLine(std::string(PROGRAM_NAME) + " link: cannot make the folder " + network.outputFolder + ": " +
                       error.message());
        made.status = LINK_CANNOT_CREATE_STATUS;
        return made;
    }
    // Set only after the folder was really created; one that was already there keeps an empty name
    // and RemoveFolder leaves it alone.
    made.name = network.outputFolder;
    return made;
}

// std::filesystem::remove does not delete a directory with anything in it, so files already inside
// keep the folder in place. The error is ignored, because the run is already ending for another
// reason.
void RemoveFolder(const FolderMade& folder) {
    std::error_code error;
    if (!folder.name.empty()) std::filesystem::remove(Utf8Path(folder.name), error);
}

std::string Placed(const LinkFileError& error) {
    std::string text = error.file;
    if (error.line > 0) {
        text += ":" + std::to_string(error.line);
        if (error.column > 0) text += ":" + std::to_string(error.column);
    }
    return text + ": " + error.message;
}

std::int32_t NetworkStatus(const ProgramOptions& options) {
    NetworkRun run;
    // References into run, which is still empty here; they show the results once RunNetworkFile
    // has filled it.
    const NetworkInputs& inputs = run.inputs;
    const NetworkRecord& record = run.record;
    std::vector<NetworkOutput> outputs;
    FolderMade folder;
    NetworkRunSteps steps;
    // Every output is named and checked before the first link is made.
    steps.beforeLinks = [&](const NetworkFile& network, const NetworkInputs& read) {
        outputs = OutputsOf(network, options.reportFile, options.jsonFile, options.plotFile);
        // Comes before the folder is made, so a refused name leaves no new folder behind.
        CheckOutputNames(network, read, outputs);
        // The folder of the carried tables is made when missing, and taken away
        // again (empty) when the run ends without writing.
        folder = MakeFolder(network);
        // MakeFolder has already printed the reason, so only the status travels on. No clean-up is
        // needed, since its name is empty on this path.
        if (folder.status != 0) throw RunEnd{folder.status};
        std::vector<AskedReport> asked;
        for (const NetworkOutput& output : outputs) asked.push_back({output.option, output.fileName});
        // The output files are checked after the folder is made, since the carried tables lie in
        // it; if the check fails, the new folder goes before the exception moves on.
        try {
            CheckOutputFiles(asked, OutputOwner{});
        } catch (const RunEnd&) {
            RemoveFolder(folder);
            throw;
        }
    };
    try {
        // False means that the inputs were accepted but the network could not be linked; faults in
        // the inputs arrive as the exceptions below, each kind with its own exit status.
        if (!RunNetworkFile(options.linkFile, run, steps)) {
            WriteErrorLine(std::string(PROGRAM_NAME) + " link: the network failed: " + run.whyNot +
                           "; no output written");
            RemoveFolder(folder);
            return LINK_FAILURE_STATUS;
        }
    } catch (const LinkInputError& error) {
        WriteErrorLine(std::string(PROGRAM_NAME) + " link: cannot open " + error.file + ": " + error.reason);
        RemoveFolder(folder);
        return LINK_NO_INPUT_STATUS;
    } catch (const LinkFileError& error) {
        WriteErrorLine(std::string(PROGRAM_NAME) + " link: " + Placed(error));
        RemoveFolder(folder);
        return LINK_DATA_STATUS;
    }
    std::vector<ReportFile> files;
    // All texts are built in memory before the first file is written, and WriteReportFiles
    // receives them as one set.
    for (const NetworkOutput& output : outputs) files.push_back({output.fileName, OutputText(output, inputs, record)});
    try {
        WriteReportFiles(files);
    } catch (const RunEnd&) {
        RemoveFolder(folder);
        throw;
    }
    std::cout << record.title << '\n';
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        // The base form is skipped, as the others are carried onto it.
        if (static_cast<std::int32_t>(f) == record.base) continue;
        const NetworkCoefficients& c = record.forms[f].coefficients;
        std::cout << record.formIds[f] << " onto " << record.formIds[record.base] << ": A = " << Fixed6(c.A)
                  << ", K = " << Fixed6(c.K) << '\n';
    }
    for (const NetworkOutput& output : outputs) std::cout << "written: " << output.fileName << '\n';
    std::cout.flush();
    return 0;
}

}  // namespace

// The outermost catch for RunEnd: a run ended early, deep in the checks or the writing, returns
// its status here like a normal end.
std::int32_t RunNetworkCommand(const ProgramOptions& options) {
    try {
        return NetworkStatus(options);
    } catch (const RunEnd& end) {
        return end.exitStatus;
    }
}
