// How a run ends: the failure stop with its message table, the normal end, and
// lines on the standard error output. Both ends throw RunEnd; the program's entry
// catches it, disconnects every unit and returns the exit status.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "recordio/record_format.h"
#include "recordio/units.h"

namespace {

// "severity (N): text" with %d and %s filled in.
std::string FailureLine(FailureMessage message, std::int32_t unit, std::string_view fileName) {
    const FailureMessageText* entry = nullptr;
    for (const FailureMessageText& m : FAILURE_MESSAGE_TEXTS) {
        if (m.message == message) entry = &m;
    }
    const std::string_view text = entry ? entry->text : "run failure, unit %d, file %s";
    std::string line = std::string(entry ? entry->severity : "severe") + " (" +
                       std::to_string(static_cast<std::int32_t>(message)) + "): ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            line += std::to_string(unit);
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            line.append(fileName);
            ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

}  // namespace

void WriteErrorLine(std::string_view text) {
    std::ostream& errors = ErrorStream();
    errors.write(text.data(), static_cast<std::streamsize>(text.size()));
    errors.put('\n');
    errors.flush();
}

void FailureStopNamed(FailureMessage message, std::int32_t unit, std::string_view fileName,
                      std::int32_t osError) {
    if (osError != 0) WriteErrorLine(std::strerror(osError));
    WriteErrorLine(FailureLine(message, unit, fileName));
    throw RunEnd{FAILURE_EXIT_STATUS};
}

void ReportUnitlessFailure(FailureMessage message, std::string_view cause) {
    try {
        WriteErrorLine(FailureLine(message, 0, cause));
    } catch (...) {
        // Building the line needs memory; when even that fails, the fixed line
        // goes straight to the standard error output.
        std::fputs("severe (41): insufficient virtual memory\n", stderr);
    }
}

void FailureStop(FailureMessage message, std::int32_t unit, std::int32_t osError) {
    FailureStopNamed(message, unit, UnitFileName(unit), osError);
}

void StopRun(std::int32_t exitStatus) { throw RunEnd{exitStatus}; }
