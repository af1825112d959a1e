// The program's entry: one linking run on a fresh run state.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>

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

int main() {
    if (!OpenClosedStandardStreams()) {
        ReportUnitlessFailure(FailureMessage::OpenFailure, "/dev/null");
        return FAILURE_EXIT_STATUS;
    }
    std::ios::sync_with_stdio(false);
    // Default-initialised: the member initialisers clear every table once.
    std::unique_ptr<RunState> state(new RunState);
    return RunProgram(*state);
}
