// The one entry from a link's record to its files, for every way in: each
// asked report made by its writer from the record alone, and the set handed
// whole to the report files' writer, all or nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linking/link_record.h"

// The reports of a record: the text report, its JSON form and the picture.
enum class RecordReport : std::int32_t { Text, Json, Picture };

// One file of the set a way in writes after a link: a report of the record,
// made by its writer, or a file of the way in's own (a carried table) whose
// whole content it gives.
struct RecordOutput {
    std::string fileName;
    std::optional<RecordReport> report;
    std::string bytes;   // where no report is named
};

// The bytes of a report of record, from its writer.
std::string RecordReportBytes(const LinkAnalysis& record, RecordReport report);

// Writes every file of outputs, in their order, all or nothing
// (WriteReportFiles); a file that cannot be written ends the program with
// FAILURE_EXIT_STATUS (RunEnd) and no file is replaced.
void WriteRecordOutputs(const LinkAnalysis& record, const std::vector<RecordOutput>& outputs);
