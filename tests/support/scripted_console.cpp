#include "support/scripted_console.h"

#include <filesystem>
#include <sstream>

#include "recordio/record_format.h"
#include "run/run_state.h"
#include "support/process_run.h"

namespace testsupport {

namespace {

// Restores the current directory and the console however the procedure ends.
struct ConsoleSession {
    std::filesystem::path previous = std::filesystem::current_path();
    ~ConsoleSession() {
        DisconnectAllUnits();
        BindConsole(nullptr, nullptr, nullptr);
        std::filesystem::current_path(previous);
    }
};

}  // namespace

ScriptedRun RunScripted(const std::string& keyboard, const std::function<void()>& procedure) {
    ScratchDirectory directory;
    std::istringstream in(keyboard);
    std::ostringstream out;
    std::ostringstream err;
    ScriptedRun result;
    {
        ConsoleSession session;
        std::filesystem::current_path(directory.path());
        BindConsole(&in, &out, &err);
        try {
            ConnectUnit(LISTING_UNIT, "KOV.LIS", UnitMode::WriteExclusive);
            procedure();
        } catch (const RunEnd& end) {
            result.runEnded = true;
            result.exitStatus = end.exitStatus;
        }
    }
    result.screen = out.str();
    result.errors = err.str();
    result.listing = directory.Read("KOV.LIS");
    return result;
}

std::string Padded(const std::string& text, std::size_t length) {
    std::string padded = text;
    if (padded.size() < length) {
        padded.append(length - padded.size(), ' ');
    }
    return padded;
}

}  // namespace testsupport
