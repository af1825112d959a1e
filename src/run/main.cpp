// The program's entry: the standard streams, the command line, one linking run
// on a fresh run state, and the report files of a complete run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>

#include "linkfile/link_file.h"
#include "reportentry/report_entry.h"
#include "options/options.h"
#include "recordio/record_format.h"
#include "run/run_driver.h"

namespace {

// Opens the null device on each of the standard input, output and error output
// that the program was started without, so that no file of the run is ever
// given their descriptors: a closed standard input reads as a keyboard at its
// end, a closed output takes what is written and keeps nothing. Returns false
// when the null device cannot be opened there.
bool OpenClosedStandardStreams() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower streams are open, so the lowest free descriptor is this one.
        const int opened = open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
        if (opened != stream) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!OpenClosedStandardStreams()) {
        ReportUnitlessFailure(FailureMessage::OpenFailure, "/dev/null");
        return FAILURE_EXIT_STATUS;
    }
    std::ios::sync_with_stdio(false);
    // The link command reads a link file instead of the dialogue.
    if (argc >= 2 && std::string_view(argv[1]) == "link") return RunLinkCommand(argc, argv);
    // The command line and the files it names are settled before the listing is
    // connected, so a refusal leaves every file as it was and asks nothing.
    ProgramOptions options;
    try {
        ReadCommandLine(argc, argv, options);
        CheckReportFiles(options);
    } catch (const RunEnd& end) {
        return end.exitStatus;
    }
    // Default-initialised: the member initialisers clear every table once.
    std::unique_ptr<RunState> state(new RunState);
    const std::int32_t status = RunProgram(*state);
    if (status != 0 || !state->outcome.complete || !AnyReportAsked(options)) {
        return status;
    }
    // The run's own files are complete; a report file that cannot be written
    // ends the program with the failure stop's status.
    return RunStated([&] { WriteLinkReports(*state, options); });
}
