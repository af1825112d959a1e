// The report files of a complete run: the analysis with the parts the asked
// files need, then their bytes handed to the report files' writer.
#include <string>
#include <vector>

#include "analysis/anchor_flags.h"
#include "linkreport/link_report.h"
#include "plot/link_picture.h"

void WriteLinkReports(const RunState& state, const ProgramOptions& options) {
    // The picture shows the refined minimum and the jackknife only.
    const bool reportAsked = !options.reportFile.empty() || !options.jsonFile.empty();
    AnalysisParts parts;
    parts.methods = reportAsked;
    parts.stability = reportAsked;
    parts.curves = !options.plotFile.empty();
    LinkAnalysis analysis = AnalyseLink(state, parts);
    AddAnchorFlags(state, analysis.pairs);

    std::vector<ReportFile> files;
    if (!options.reportFile.empty()) {
        files.push_back({options.reportFile, {}});
        WriteLinkReportText(state, analysis, files.back().bytes);
    }
    if (!options.jsonFile.empty()) {
        files.push_back({options.jsonFile, {}});
        WriteLinkReportJson(state, analysis, files.back().bytes);
    }
    if (!options.plotFile.empty()) {
        files.push_back({options.plotFile, {}});
        WriteLinkPicture(state, analysis, files.back().bytes);
    }
    WriteReportFiles(files);
}
