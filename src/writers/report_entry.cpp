// The one entry from a record to its files: the writers' bytes, then the
// report files' writer over the whole set.
#include "writers/report_entry.h"

#include "files/whole_files.h"
#include "writers/link_picture.h"
#include "writers/link_report.h"

std::string RecordReportBytes(const LinkAnalysis& record, RecordReport report) {
    switch (report) {
        case RecordReport::Text: return LinkReportText(record);
        case RecordReport::Json: return LinkReportJson(record);
        case RecordReport::Picture: return LinkPictureSvg(record);
    }
    return std::string();
}

void WriteRecordOutputs(const LinkAnalysis& record, const std::vector<RecordOutput>& outputs) {
    std::vector<ReportFile> files;
    files.reserve(outputs.size());
    for (const RecordOutput& output : outputs) {
        files.push_back({output.fileName, output.report ? RecordReportBytes(record, *output.report) : output.bytes});
    }
    WriteReportFiles(files);
}
