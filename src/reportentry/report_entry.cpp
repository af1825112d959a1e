// The report files of a complete run: the run's files checked, the link
// analysed once (the same numbers whatever is asked for), then each file's
// bytes from its writer handed over to be written whole.
#include "reportentry/report_entry.h"

#include <algorithm>
#include <string>

#include "analysis/link_analysis.h"
#include "linkreport/link_report.h"
#include "plot/link_picture.h"
#include "recordio/record_format.h"

namespace {

// The file name in field without the blanks around it; a field the dialogue did
// not ask for holds no name.
std::string TrimmedName(const TextField& field) {
    const std::string text(field.begin(), std::find(field.begin(), field.end(), '\0'));
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A report file that names one of the run's own files (its item files, its
// abilities or its outputs) would replace it: the failure stop of unit.
void CheckNotARunFile(const RunState& state, const std::string& fileName, std::int32_t unit) {
    if (fileName.empty()) return;
    const RunSpecification& spec = state.spec;
    for (const TextField* field : {&spec.toFileName, &spec.fromFileName, &spec.transformedItemFileName,
                                   &spec.thetaFileName, &spec.transformedThetaFileName}) {
        const std::string runFile = TrimmedName(*field);
        if (!runFile.empty() && SameFile(runFile, fileName)) {
            FailureStopNamed(FailureMessage::OpenFailure, unit, FullPathName(fileName), 0);
        }
    }
}

}  // namespace

void WriteLinkReports(const RunState& state, const ProgramOptions& options) {
    CheckNotARunFile(state, options.reportFile, REPORT_UNIT);
    CheckNotARunFile(state, options.jsonFile, JSON_UNIT);
    CheckNotARunFile(state, options.plotFile, PLOT_UNIT);
    LinkAnalysis analysis = AnalyseLink(state, !options.plotFile.empty());
    analysis.programName = std::string(PROGRAM_NAME);
    analysis.programVersion = std::string(ProgramVersion());
    if (!options.reportFile.empty()) WriteWholeFile(options.reportFile, REPORT_UNIT, LinkReportText(analysis));
    if (!options.jsonFile.empty()) WriteWholeFile(options.jsonFile, JSON_UNIT, LinkReportJson(analysis));
    if (!options.plotFile.empty()) WriteWholeFile(options.plotFile, PLOT_UNIT, LinkPictureSvg(analysis));
}
