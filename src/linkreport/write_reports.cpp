// The report files of a complete run: the analysis with the parts the asked
// files need, then each file written whole.
#include <string>

#include "analysis/anchor_flags.h"
#include "linkreport/link_report.h"
#include "plot/link_picture.h"

void WriteLinkReports(const RunState& state, const ProgramOptions& options) {
    // The picture shows the refined minimum and the jackknife only.
    const bool reportAsked = !options.reportFile.empty() || !options.jsonFile.empty();
    AnalysisParts parts;
    parts.methods = reportAsked;
    parts.stability = reportAsked;
    LinkAnalysis analysis = AnalyseLink(state, parts);
    AddAnchorFlags(state, analysis.pairs);

    std::string content;
    if (!options.reportFile.empty()) {
        WriteLinkReportText(state, analysis, content);
        WriteWholeFile(options.reportFile, REPORT_UNIT, content);
    }
    if (!options.jsonFile.empty()) {
        WriteLinkReportJson(state, analysis, content);
        WriteWholeFile(options.jsonFile, JSON_UNIT, content);
    }
    if (!options.plotFile.empty()) {
        WriteLinkPicture(state, analysis, content);
        WriteWholeFile(options.plotFile, PLOT_UNIT, content);
    }
}
