// A run of the real program stopped from outside, by ptrace, at one of the
// system calls of its whole-file writing: the test acts while it stands there,
// makes the call fail, or kills the program in it.
#pragma once

#include <functional>

#include "support/process_run.h"

namespace testsupport {

// The calls a run can be stopped at.
enum class TracedCall {
    ScratchRename,     // a rename of a scratch file ".cclink-..." over its final name
    JournalCreation,   // the creation of a journal ".cclink-....journal"
    ScratchNaming,     // a nameless scratch file given its name ".cclink-...": before the journal's commit
};

// What happens to the call once whileStopped has run.
enum class AtCall {
    Go,     // the call is made and the program goes on, no longer traced
    Fail,   // the call is not made and returns EPERM; the program goes on
    Kill,   // the program is killed (SIGKILL) before the call
};

// Runs the program in directory traced and, at the entry of the count-th call
// of that kind, calls whileStopped(processId), then does what at says.
// Out: reached, false when the program cannot be traced here (not x86-64, or
// ptrace refused) or never made the call.
ProcessResult RunStoppedAtCall(const std::filesystem::path& directory, ProcessSetup setup, TracedCall call,
                               int count, AtCall at, const std::function<void(int)>& whileStopped, bool& reached);

}  // namespace testsupport
