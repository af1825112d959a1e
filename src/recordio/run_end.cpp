// How a run ends: the failure stop with its message table, the normal end, and
// lines on the standard error output. Both ends throw RunEnd; the program's entry
// catches it, disconnects every unit and returns the exit status.
#include <cstring>
#include <ostream>
#include <string>

#include "recordio/record_format.h"
#include "recordio/units.h"

namespace {

struct FailureMessage {
    std::int32_t number;
    const char* severity;
    const char* text;   // %d: the unit, %s: the file's full path name
};

constexpr FailureMessage FAILURE_MESSAGES[] = {
    {9, "severe", "permission to access file denied, unit %d, file %s"},
    {24, "severe", "end-of-file during read, unit %d, file %s"},
    {29, "severe", "file not found, unit %d, file %s"},
    {30, "severe", "open failure, unit %d, file %s"},
    {38, "severe", "error during write, unit %d, file %s"},
    {39, "severe", "error during read, unit %d, file %s"},
    {42, "severe", "no such device, unit %d, file %s"},
    {43, "severe", "file name specification error, unit %d, file %s"},
    {60, "severe", "infinite format loop, unit %d, file %s"},
    {61, "severe", "format/variable-type mismatch, unit %d, file %s"},
    {62, "severe", "syntax error in format, unit %d, file %s"},
    {64, "severe", "input conversion error, unit %d, file %s"},
};

// "severity (N): text" with %d and %s filled in.
std::string FailureLine(std::int32_t messageNumber, std::int32_t unit, std::string_view fileName) {
    const FailureMessage* message = nullptr;
    for (const FailureMessage& m : FAILURE_MESSAGES) {
        if (m.number == messageNumber) message = &m;
    }
    const std::string_view text = message ? message->text : "run failure, unit %d, file %s";
    std::string line = std::string(message ? message->severity : "severe") + " (" + std::to_string(messageNumber) + "): ";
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

void FailureStopNamed(std::int32_t messageNumber, std::int32_t unit, std::string_view fileName,
                      std::int32_t osError) {
    if (osError != 0) WriteErrorLine(std::strerror(osError));
    WriteErrorLine(FailureLine(messageNumber, unit, fileName));
    throw RunEnd{FAILURE_EXIT_STATUS};
}

void ReportFailure(std::int32_t messageNumber, std::int32_t unit, std::int32_t osError) {
    if (osError != 0) WriteErrorLine(std::strerror(osError));
    WriteErrorLine(FailureLine(messageNumber, unit, UnitFileName(unit)));
}

void FailureStop(std::int32_t messageNumber, std::int32_t unit, std::int32_t osError) {
    FailureStopNamed(messageNumber, unit, UnitFileName(unit), osError);
}

// Every record written reaches its file before the run ends; a refused write
// turns the end into the failure stop.
void StopRun(std::int32_t exitStatus) {
    FlushAllUnits();
    throw RunEnd{exitStatus};
}
