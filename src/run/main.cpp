// The program's entry: the standard streams, the command line, one linking run
// on a fresh run state, and the report files of a complete run.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dialoguelink/report_entry.h"
#include "files/report_files.h"
#include "linkfile/link_command.h"
#include "options/options.h"
#include "platform/platform.h"
#include "recordio/record_format.h"
#include "run/run_driver.h"

int main(int argc, char* argv[]) {
    // A closed standard input reads as a keyboard at its end, a closed output
    // takes what is written and keeps nothing; no file of the run takes their
    // places.
    if (!OpenClosedStandardStreams()) {
        ReportUnitlessFailure(FailureMessage::OpenFailure, NULL_DEVICE_NAME);
        return FAILURE_EXIT_STATUS;
    }
    UseBinaryStandardStreams();
    // A console whose reader goes away is discarded; the run goes on.
    IgnoreBrokenPipes();
    std::ios::sync_with_stdio(false);
    // Every name as UTF-8, whatever the system's code page.
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& argument : arguments) words.push_back(argument.c_str());
    words.push_back(nullptr);
    // The command line and the files it names are settled before the listing is
    // connected, so a refusal leaves every file as it was and asks nothing.
    ProgramOptions options;
    try {
        ReadCommandLine(argc, words.data(), options);
        // The link command reads a link file instead of the dialogue.
        if (options.link) return RunLinkCommand(options);
        CheckReportFiles(options);
    } catch (const RunEnd& end) {
        return end.exitStatus;
    }
    // A set of files that a run ended in the middle of its renames left in the
    // listing's directory is completed before this run writes there.
    RecoverOutputDirectory(".");
    // Default-initialised: the member initialisers clear the tables once; the
    // nominal reference table is filled when the criterion first needs it.
    std::unique_ptr<RunState> state(new RunState);
    const std::int32_t status = RunProgram(*state);
    if (status != 0 || !state->outcome.complete || !AnyReportAsked(options)) {
        return status;
    }
    // The run's own files are complete; a report file that cannot be written
    // ends the program with the failure stop's status. The lock on the listing
    // is held until the report files are in place.
    const std::int32_t reportStatus = RunStated([&] { WriteLinkReports(*state, options); });
    ReleaseHeldLocks();
    return reportStatus;
}
