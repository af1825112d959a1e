// The report files of a complete run: the link analysed once (the same numbers
// whatever is asked for), then each file's bytes from its writer handed to the
// report files' writer, which writes them all or nothing.
#include "dialoguelink/report_entry.h"

#include <string>
#include <vector>

#include "dialoguelink/link_analysis.h"
#include "writers/report_entry.h"

void WriteLinkReports(const RunState& state, const ProgramOptions& options) {
    LinkAnalysis analysis = AnalyseLink(state, !options.plotFile.empty());
    analysis.programName = std::string(PROGRAM_NAME);
    analysis.programVersion = std::string(ProgramVersion());
    std::vector<RecordOutput> outputs;
    if (!options.reportFile.empty()) outputs.push_back({options.reportFile, RecordReport::Text, ""});
    if (!options.jsonFile.empty()) outputs.push_back({options.jsonFile, RecordReport::Json, ""});
    if (!options.plotFile.empty()) outputs.push_back({options.plotFile, RecordReport::Picture, ""});
    WriteRecordOutputs(analysis, outputs);
}
