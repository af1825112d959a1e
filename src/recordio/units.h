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

// Writes record followed by CR LF to unit at once, in one write to its file or
// the screen, so that a record is in its file as soon as its statement completes;
// a file on disk is cut off just before the first record written to it. Ends
// the run with message 38 when the write is refused or the unit was never
// connected.
void WriteRecord(std::int32_t unit, std::string_view record);

// The standard error output, or the stream that BindConsole routed it to.
std::ostream& ErrorStream();
