// Format control: the walk over the items of a parsed format, pulled by the
// statement's list, for output (FormattedWrite) and input (FormattedRead).
#include <algorithm>
#include <array>
#include <string>

#include "recordio/edit.h"
#include "recordio/units.h"

namespace {

enum class Direction { Output, Input };

// One pass through a group: the index of its "(" and the passes still to come.
struct GroupPass {
    std::int32_t open = 0;
    std::int32_t remaining = 0;
};

struct FormatWalk {
    const RecordFormat* format = nullptr;
    Direction direction = Direction::Output;
    std::int32_t index = 0;          // the item the walk stands on
    std::int32_t dataLeft = 0;       // uses left of the data descriptor at index; 0 before it is entered
    std::int32_t depth = 0;
    std::array<GroupPass, MAX_FORMAT_DEPTH> groups{};
    bool dataSinceReversion = false; // a data descriptor was used since the start or the last reversion
    std::int64_t idleSteps = 0;      // items passed since the last value or record moved
};

bool IsDataDescriptor(FormatItemKind kind) {
    switch (kind) {
    case FormatItemKind::Integer:
    case FormatItemKind::Fixed:
    case FormatItemKind::Exponent:
    case FormatItemKind::DoubleExponent:
    case FormatItemKind::General:
    case FormatItemKind::Text:
        return true;
    default:
        return false;
    }
}

// Columns only move within the record's limit.
std::int32_t MovedColumn(std::int32_t column, std::int64_t offset) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(column + offset, 0, MAX_RECORD_LENGTH));
}

// The start of a statement: blank mode null, scale 0, default signs, and a new
// record (on input the next record of the unit).
void BeginStatement(EditState& state, Direction direction) {
    state.column = 0;
    state.highestColumn = 0;
    state.blankZero = false;
    state.scale = 0;
    state.signMode = SignMode::Default;
    state.record.clear();
    if (direction == Direction::Input && !ReadNextRecord(state.unit, state.record)) FailureStop(FailureMessage::EndOfFile, state.unit);
}

// Ends the current record and begins the next: output writes the record built so
// far, input reads the next record of the unit.
void NextRecord(EditState& state, Direction direction) {
    if (direction == Direction::Output) {
        WriteRecord(state.unit, state.record);
        state.record.clear();
    } else if (!ReadNextRecord(state.unit, state.record)) {
        FailureStop(FailureMessage::EndOfFile, state.unit);
    }
    state.column = 0;
    state.highestColumn = 0;
}

void EnterGroup(FormatWalk& walk, std::int32_t open) {
    walk.groups[static_cast<std::size_t>(walk.depth++)] = {open, walk.format->items[static_cast<std::size_t>(open)].repeat - 1};
    walk.index = open + 1;
}

// Moves the walk to the next data descriptor, performing every other item on the
// way, and returns its index; returns -1 where the statement ends instead, which
// is only when valuesRemain is false: at a data descriptor, a ":" or the final
// ")". At the final ")" with values remaining the format reverts. Ends the run
// with message 60 when a pass from the start or from the reversion point meets
// no data descriptor although values remain, or when it passes MAX_FORMAT_STEPS
// items without moving a value or a record.
std::int32_t AdvanceToData(FormatWalk& walk, EditState& state, bool valuesRemain) {
    const auto& items = walk.format->items;
    const auto finalClose = static_cast<std::int32_t>(items.size()) - 1;
    while (true) {
        const FormatItem& item = items[static_cast<std::size_t>(walk.index)];
        if (IsDataDescriptor(item.kind)) {
            if (!valuesRemain) return -1;
            if (walk.dataLeft == 0) walk.dataLeft = item.repeat;
            walk.idleSteps = 0;
            return walk.index;
        }
        if (++walk.idleSteps > MAX_FORMAT_STEPS) FailureStop(FailureMessage::InfiniteFormatLoop, state.unit);
        switch (item.kind) {
        case FormatItemKind::GroupOpen:
            EnterGroup(walk, walk.index);
            break;
        case FormatItemKind::GroupClose:
            if (walk.index == finalClose) {
                if (!valuesRemain) return -1;
                if (!walk.dataSinceReversion) FailureStop(FailureMessage::InfiniteFormatLoop, state.unit);
                // Format reversion: a new record, then the group that the
                // parser chose (or the first item), with its repeat count.
                walk.dataSinceReversion = false;
                NextRecord(state, walk.direction);
                walk.depth = 1;
                if (walk.format->reversionIndex == 0) {
                    walk.index = 1;
                } else {
                    EnterGroup(walk, walk.format->reversionIndex);
                }
                break;
            }
            {
                GroupPass& pass = walk.groups[static_cast<std::size_t>(walk.depth - 1)];
                if (pass.remaining > 0) {
                    --pass.remaining;
                    walk.index = pass.open + 1;
                } else {
                    --walk.depth;
                    ++walk.index;
                }
            }
            break;
        case FormatItemKind::Colon:
            if (!valuesRemain) return -1;
            ++walk.index;
            break;
        case FormatItemKind::RecordEnd:
            for (std::int32_t r = 0; r < item.repeat; ++r) NextRecord(state, walk.direction);
            walk.idleSteps = 0;
            ++walk.index;
            break;
        case FormatItemKind::Literal:
            // On input a text item passes over as many columns as it holds.
            if (walk.direction == Direction::Output) {
                WriteOutputText(item.text, state);
            } else {
                state.column = MovedColumn(state.column, static_cast<std::int64_t>(item.text.size()));
            }
            ++walk.index;
            break;
        case FormatItemKind::Skip:
        case FormatItemKind::TabRight:
            state.column = MovedColumn(state.column, item.width);
            ++walk.index;
            break;
        case FormatItemKind::TabLeft:
            state.column = MovedColumn(state.column, -static_cast<std::int64_t>(item.width));
            ++walk.index;
            break;
        case FormatItemKind::Tab:
            state.column = MovedColumn(0, item.width - 1);
            ++walk.index;
            break;
        case FormatItemKind::Scale:
            state.scale = item.scale;
            ++walk.index;
            break;
        case FormatItemKind::BlankNull:
        case FormatItemKind::BlankZero:
            state.blankZero = item.kind == FormatItemKind::BlankZero;
            ++walk.index;
            break;
        case FormatItemKind::SignDefault:
        case FormatItemKind::SignPlus:
        case FormatItemKind::SignSuppress:
            state.signMode = item.kind == FormatItemKind::SignPlus ? SignMode::Plus
                             : item.kind == FormatItemKind::SignSuppress ? SignMode::Suppress
                                                                         : SignMode::Default;
            ++walk.index;
            break;
        default:
            ++walk.index;
            break;
        }
    }
}

// One whole statement: every element of every item takes the next data
// descriptor; then the walk finishes at the next data descriptor, ":" or the
// final ")", and the output record is completed.
void RunStatement(std::int32_t unit, const RecordFormat& format, std::span<const ItemRef> items,
                  Direction direction) {
    EditState state;
    state.unit = unit;
    // A format that was never parsed has no items: the program's fault, reported
    // as a faulty format rather than walked.
    if (format.items.empty()) FailureStop(FailureMessage::FormatSyntax, unit);
    FormatWalk walk;
    walk.format = &format;
    walk.direction = direction;
    BeginStatement(state, direction);
    for (const ItemRef& item : items) {
        for (std::int32_t element = 0; element < item.count; ++element) {
            const std::int32_t at = AdvanceToData(walk, state, true);
            const FormatItem& descriptor = format.items[static_cast<std::size_t>(at)];
            if (direction == Direction::Output) {
                EditOutputField(descriptor, state, item, element);
            } else {
                EditInputField(descriptor, state, item, element);
            }
            walk.dataSinceReversion = true;
            if (--walk.dataLeft == 0) ++walk.index;
        }
    }
    AdvanceToData(walk, state, false);
    // What is left of an input record is skipped.
    if (direction == Direction::Output) WriteRecord(unit, state.record);
}

}  // namespace

void FormattedWrite(std::int32_t unit, const RecordFormat& format, std::span<const ItemRef> items) {
    RunStatement(unit, format, items, Direction::Output);
}

void FormattedRead(std::int32_t unit, const RecordFormat& format, std::span<const ItemRef> items) {
    RunStatement(unit, format, items, Direction::Input);
}
