// Placeholder until the record output engine is built.
#include "recordio/edit.h"
#include "recordio/record_format.h"

bool ParseRecordFormat(std::string_view text, RecordFormat& format, std::int32_t& errorOffset) {
    format.text = std::string(text);
    errorOffset = 0;
    return true;
}
RecordFormat ParseLayout(std::string_view text) {
    RecordFormat format;
    format.text = std::string(text);
    return format;
}
void ConnectUnit(std::int32_t, std::string_view) {}
bool DisconnectUnit(std::int32_t, std::int32_t& osError) { osError = 0; return true; }
bool DisconnectUnit(std::int32_t) { return true; }
void DisconnectAllUnits() {}
void BindConsole(std::istream*, std::ostream*, std::ostream*) {}
std::string UnitFileName(std::int32_t) { return {}; }
void FormattedWrite(std::int32_t, const RecordFormat&, std::span<const ItemRef>) {}
void FormattedRead(std::int32_t, const RecordFormat&, std::span<const ItemRef>) {}
void FailureStop(std::int32_t, std::int32_t, std::int32_t) { throw RunEnd{FAILURE_EXIT_STATUS}; }
void StopRun(std::int32_t exitStatus) { throw RunEnd{exitStatus}; }
void WriteErrorLine(std::string_view) {}
void EditOutputField(const FormatItem&, EditState&, const ItemRef&, std::int32_t) {}
void ConnectMemoryUnit(std::int32_t, std::vector<std::string>, std::string) {}
std::vector<std::string> MemoryUnitRecords(std::int32_t) { return {}; }
