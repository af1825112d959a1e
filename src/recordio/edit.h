// The editing state of one statement and the per-descriptor editors that the
// format control calls; internal to the record engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "recordio/record_format.h"

enum class SignMode : std::int32_t { Default, Plus, Suppress };

// The state of one input or output statement on a unit.
struct EditState {
    std::string record;              // input: the record as read; output: the record being built
    std::int32_t column = 0;         // 0-based column of the next field
    std::int32_t highestColumn = 0;  // output: columns actually written
    bool blankZero = false;          // BZ in force
    std::int32_t scale = 0;          // kP in force
    SignMode signMode = SignMode::Default;
    std::int32_t unit = 0;           // for failure messages
};

// Writes text into the output record at the current column, moving the column;
// columns skipped since the last character written become blanks.
void WriteOutputText(std::string_view text, EditState& state);

// Edits one element of item under the data descriptor (I, F, E, D, G, A) into the
// record at the current column, moving the column. Ends the run with message 61
// when the descriptor does not suit the item.
void EditOutputField(const FormatItem& descriptor, EditState& state, const ItemRef& item, std::int32_t element);

// Reads one field under the data descriptor from the record at the current
// column (pad mode, blank mode, comma-ended fields) into element of item, moving
// the column. Ends the run with message 61 or 64.
void EditInputField(const FormatItem& descriptor, EditState& state, const ItemRef& item, std::int32_t element);
