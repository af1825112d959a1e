// The JSON report: the content of the text report under fixed keys, for
// programs. A value that is not a finite number is null; every double is written
// so that it reads back to the same double.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "linkreport/link_report.h"

namespace {

// Keys keep the order in which they are set, so the file reads like the text report.
using json = nlohmann::ordered_json;

json NumberOrNull(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json Numbers(const std::vector<double>& values) {
    json list = json::array();
    for (double value : values) list.push_back(NumberOrNull(value));
    return list;
}

json Estimate(const CoefficientEstimate& estimate, bool withCriterion) {
    json object = {{"A", NumberOrNull(estimate.A)}, {"K", NumberOrNull(estimate.K)}};
    if (withCriterion) object["criterion"] = NumberOrNull(estimate.criterion);
    return object;
}

}  // namespace

void WriteLinkReportJson(const RunState& state, const LinkAnalysis& analysis, std::string& text) {
    const LinkSetting setting = DescribeSetting(state);
    const RunOutcome& outcome = state.outcome;
    json report;
    report["program"] = {{"name", std::string(PROGRAM_NAME)}, {"version", std::string(ProgramVersion())}};
    report["title"] = setting.title;
    report["setting"] = {
        {"model", setting.model},
        {"points", setting.grid.size()},
        {"grid", Numbers(setting.grid)},
        {"weights", Numbers(std::vector<double>(setting.grid.size(), 1.0))},
        {"criterion", setting.criterion},
        {"direction", setting.direction},
        {"fromMetric", setting.fromMetric},
        {"toMetric", setting.toMetric},
    };

    json anchors = json::array();
    for (const AnchorPair& pair : analysis.pairs) {
        anchors.push_back({
            {"from", pair.fromItem},
            {"to", pair.toItem},
            {"fromParameters", Numbers(pair.fromParameters)},
            {"toParameters", Numbers(pair.toParameters)},
            {"flags", pair.flags},
            {"leaveOutA", NumberOrNull(pair.leaveOutA)},
            {"leaveOutK", NumberOrNull(pair.leaveOutK)},
            {"share", NumberOrNull(pair.share)},
            {"marked", pair.marked},
        });
    }
    report["anchors"] = anchors;

    report["result"] = {
        {"A", NumberOrNull(outcome.A)},
        {"K", NumberOrNull(outcome.K)},
        {"criterion", NumberOrNull(outcome.criterion)},
        {"iterations", outcome.iterations},
        {"startA", NumberOrNull(outcome.startA)},
        {"startK", NumberOrNull(outcome.startK)},
        {"startCriterion", NumberOrNull(outcome.startCriterion)},
        {"ended", setting.ended},
    };
    report["refined"] = Estimate(analysis.refined.estimate, true);

    json methods = json::object();
    const struct {
        const char* key;
        const MethodResult& method;
        bool withCriterion;
    } methodKeys[] = {{"MM", analysis.meanMean, false},
                      {"MS", analysis.meanSigma, false},
                      {"HB", analysis.haebara, true},
                      {"SL", analysis.stockingLord, true}};
    for (const auto& entry : methodKeys) {
        if (entry.method.defined) methods[entry.key] = Estimate(entry.method.estimate, entry.withCriterion);
    }
    report["methods"] = methods;

    const JackknifeResult& jackknife = analysis.jackknife;
    report["jackknife"] = {
        {"method", jackknife.method},
        {"n", jackknife.n},
        {"seA", NumberOrNull(jackknife.seA)},
        {"seK", NumberOrNull(jackknife.seK)},
    };

    json minima = json::array();
    for (const CoefficientEstimate& minimum : analysis.stability.minima) minima.push_back(Estimate(minimum, true));
    report["stability"] = {{"minima", minima}, {"runIsLowest", analysis.stability.runIsLowest}};

    // A title that is not UTF-8 is written with its faulty bytes replaced.
    text = report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
