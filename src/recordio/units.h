// Record-level access to the units, internal to the record engine: the format
// control, the pause and the failure stop read and write whole records here.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// Reads the next record of unit into record, without its line end. Returns
// false when the unit has no record left (end of file, end of keyboard input, a
// line holding only the character 26). Ends the run with message 39 when the
// operating system refuses the read or the unit was never connected.
bool ReadNextRecord(std::int32_t unit, std::string& record);

// Writes record followed by CR LF to unit; the screen is flushed. A file on
// disk that only this unit writes may hold its records back until the run next
// writes a console line, reads the keyboard or a file, connects or disconnects a
// unit or ends, or until enough have gathered; the first records written to a
// file on disk cut the file off behind them. Ends the run with message 38 when
// the write, or that of records held back, is refused, or the unit was never
// connected.
void WriteRecord(std::int32_t unit, std::string_view record);

// Hands every record held back to its file. Ends the run with message 38 when a
// write is refused.
void FlushAllUnits();

// The standard error output, or the stream that BindConsole routed it to.
std::ostream& ErrorStream();

// Writes the lines of the failure stop (the operating system's description of
// osError when it is non-zero, then the message) without ending the run.
void ReportFailure(std::int32_t messageNumber, std::int32_t unit, std::int32_t osError);

// The message of the failure stop for an open, a create or a rename that the
// operating system refused with errno error: 9, 29, 30, 42 or 43.
std::int32_t OpenFailureMessage(int error);

// The failure stop with the file name given, for failures of a connection
// before the unit holds the file (run_end.cpp).
[[noreturn]] void FailureStopNamed(std::int32_t messageNumber, std::int32_t unit, std::string_view fileName,
                                   std::int32_t osError);
