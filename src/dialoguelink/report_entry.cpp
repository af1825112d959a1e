// The report files of a complete run: the link analysed once (the same numbers
// whatever is asked for), then each file's bytes from its writer handed to the
// report files' writer, which writes them all or nothing.
#include "dialoguelink/report_entry.h"

#include <string>
#include <vector>

#include "dialoguelink/link_analysis.h"
#include "files/report_files.h"
#include "writers/link_picture.h"
#include "writers/link_report.h"

void WriteLinkReports(const RunState& state, const ProgramOptions& options) {
    LinkAnalysis analysis = AnalyseLink(state, !options.plotFile.empty());
    analysis.programName = std::string(PROGRAM_NAME);
    analysis.programVersion = std::string(ProgramVersion());
    std::vector<ReportFile> files;
    if (!options.reportFile.empty()) files.push_back({options.reportFile, LinkReportText(analysis)});
    if (!options.jsonFile.empty()) files.push_back({options.jsonFile, LinkReportJson(analysis)});
    if (!options.plotFile.empty()) files.push_back({options.plotFile, LinkPictureSvg(analysis)});
    WriteReportFiles(files);
}
