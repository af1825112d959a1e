// The JSON report: the content of the text report under fixed keys, for
// programs. A value that is not a finite number is null; a value read in
// single precision is written as the shortest decimal that reads back to the
// same float, a computed one so that it reads back to the same double.
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "writers/drift_json.h"
#include "writers/equating_tables.h"
#include "writers/json_numbers.h"
#include "writers/link_report.h"
#include "writers/setting_words.h"

namespace {

// Keys keep the order in which they are set, so the file reads like the text report.
using json = nlohmann::ordered_json;

// The keys of one anchor's object.
constexpr std::size_t ANCHOR_KEYS = 14;

json Estimate(const CoefficientEstimate& estimate, bool withCriterion) {
    json object = {{"A", NumberOrNull(estimate.A)}, {"K", NumberOrNull(estimate.K)}};
    if (withCriterion) object["criterion"] = NumberOrNull(estimate.criterion);
    return object;
}

// An item's parameters by name: {a, b, c}, {a, b [..]} or {a [..], c [..]},
// and for a link file's item with a slope its D and logisticSlope (D a).
json Parameters(const AnchorItem& item, bool single) {
    if (item.item == 0) return json(nullptr);
    const ItemParameters& parameters = item.parameters;
    json object = json::object();
    switch (item.model) {
        case AnchorModel::Nominal:
            object["a"] = Inputs(parameters.slopes, single);
            object["c"] = Inputs(parameters.intercepts, single);
            break;
        case AnchorModel::Graded:
        case AnchorModel::PartialCredit:
        case AnchorModel::GeneralizedPartialCredit:
            object["a"] = Input(parameters.a, single);
            object["b"] = Inputs(parameters.b, single);
            break;
        default:
            object["a"] = Input(parameters.a, single);
            object["b"] = parameters.b.empty() ? json(nullptr) : Input(parameters.b.front(), single);
            if (item.model == AnchorModel::ThreeParameter) object["c"] = Input(parameters.c, single);
    }
    // A link file's item: a as its table gives it, beside its D and the slope
    // the criterion uses.
    if (std::isfinite(parameters.D) && item.model != AnchorModel::Nominal) {
        object["D"] = NumberOrNull(parameters.D);
        object["logisticSlope"] = NumberOrNull(parameters.D * parameters.a);
    }
    return object;
}

// A method's constants; withRun: the record has the program's own run, whose
// cut-off a minimum may pass.
json Method(const MethodResult& method, bool withCriterion, bool withRun) {
    if (!method.defined) return {{"whyNot", method.whyNot}};
    json object = Estimate(method.estimate, withCriterion);
    if (method.iterations > 0) object["iterations"] = method.iterations;
    if (withRun) object["beyondRunCutOff"] = method.beyondRunCutOff;
    return object;
}

// A method's standard errors (Out: object["se"]) where a test's covariances
// are given: from the item estimates, and for the method that carries the
// result from the choice of anchors (the jackknife).
void MethodErrors(const LinkAnalysis& analysis, LinkMethod method, json& object) {
    const EstimationErrors& estimation = Method(analysis, method).estimation;
    if (!estimation.defined) return;
    json& se = object["se"];
    se["estimation"] = {{"A", estimation.seA}, {"K", estimation.seK}, {"covAK", estimation.covAK}};
    const JackknifeResult& jackknife = analysis.jackknife;
    if (method == analysis.setting.criterion && jackknife.defined) {
        se["anchors"] = {{"A", NumberOrNull(analysis.summary.seA)}, {"K", jackknife.seK}};
    }
}

// The constants the record's analysis has: one that it does not use (not a
// finite number, or a limit of 0) is not written.
json Constants(const LinkConstants& constants) {
    json object = json::object();
    const auto single = [&](const char* key, double value) {
        if (std::isfinite(value)) object[key] = Single(value);
    };
    const auto number = [&](const char* key, double value) {
        if (std::isfinite(value)) object[key] = value;
    };
    const auto limit = [&](const char* key, std::int32_t value) {
        if (value > 0) object[key] = value;
    };
    single("normalOgiveFactor", constants.normalOgiveFactor);
    single("nominalRatioBound", constants.nominalRatioBound);
    single("nominalDifferenceBound", constants.nominalDifferenceBound);
    single("fallbackA", constants.fallbackA);
    single("fallbackK", constants.fallbackK);
    single("convergenceTolerance", constants.convergenceTolerance);
    single("convergenceFloor", constants.convergenceFloor);
    limit("iterationLimit", constants.iterationLimit);
    single("lineSearchTolerance", constants.lineSearchTolerance);
    limit("lineSearchLimit", constants.lineSearchLimit);
    single("logisticCutOff", constants.logisticCutOff);
    single("nominalCutOff", constants.nominalCutOff);
    number("analysisExponentLimit", constants.analysisExponentLimit);
    number("stationaryTolerance", constants.stationaryTolerance);
    limit("newtonStepLimit", constants.newtonStepLimit);
    number("disagreementFactor", constants.disagreementFactor);
    number("sameMinimum", constants.sameMinimum);
    number("runawayA", constants.runawayA);
    number("roundingLevel", constants.roundingLevel);
    return object;
}

}  // namespace

std::string LinkReportJson(const LinkAnalysis& analysis) {
    const SettingWords words = DescribeSetting(analysis);
    const LinkSetting& setting = analysis.setting;
    const LinkSummary& summary = analysis.summary;
    json report;
    report["program"] = {{"name", analysis.programName}, {"version", analysis.programVersion}};
    report["title"] = setting.title;

    json warnings = json::array();
    for (const SummaryWarning& warning : summary.warnings) warnings.push_back({{"key", warning.key}, {"text", warning.text}});
    json& summaryObject = report["summary"];
    summaryObject["method"] = summary.defined ? json(LinkMethodKey(summary.method)) : json(nullptr);
    summaryObject["A"] = NumberOrNull(summary.estimate.A);
    summaryObject["K"] = NumberOrNull(summary.estimate.K);
    summaryObject["seA"] = NumberOrNull(summary.seA);
    summaryObject["seK"] = NumberOrNull(summary.seK);
    summaryObject["identified"] = summary.identified;
    // The program's own run beside what to use, when the record has one.
    if (analysis.run.present) {
        summaryObject["runMinusA"] = NumberOrNull(summary.runMinusA);
        summaryObject["runMinusK"] = NumberOrNull(summary.runMinusK);
    }
    const EstimationErrors& estimation = Refined(analysis).estimation;
    if (summary.defined && estimation.defined) {
        summaryObject["seEstimation"] = {{"A", estimation.seA}, {"K", estimation.seK}, {"covAK", estimation.covAK}};
    }
    if (summary.combinedDefined) {
        summaryObject["seCombined"] = {{"A", NumberOrNull(summary.combinedSeA)}, {"K", summary.combinedSeK}};
    }
    summaryObject["warnings"] = warnings;
    if (!summary.defined) report["summary"]["whyNot"] = summary.whyNot;

    // A dialogue's grid is held in single precision, a link file's in double.
    const bool single = !setting.linkFile.present;
    json weights = json::array();
    for (double weight : setting.weights) weights.push_back(NumberOrNull(weight));
    report["setting"] = {
        {"model", setting.mixedModels ? "mixed" : AnchorModelKey(setting.model)},
        {"modelWords", words.model},
        {"mixedModels", setting.mixedModels},
        {"points", setting.grid.size()},
        {"grid", Inputs(setting.grid, single)},
        {"weights", weights},
        {"criterionMethod", LinkMethodKey(setting.criterion)},
        {"criterion", words.criterion},
        {"analysisCriterion", words.doubleCriterion},
        {"direction", words.direction},
        {"symmetric", setting.symmetric},
        {"fromMetric", MetricName(setting.fromMetric)},
        {"toMetric", MetricName(setting.toMetric)},
        {"rules", {{"metric", words.metricRule}, {"start", words.startRule}, {"stopping", words.stoppingRule}}},
        {"constants", Constants(setting.constants)},
    };
    if (setting.linkFile.present) {
        report["setting"]["weightsWords"] = setting.linkFile.weights;
        const LinkFileSetting& file = setting.linkFile;
        if (!file.excludedIds.empty()) {
            json excluded = json::array();
            for (std::size_t e = 0; e < file.excludedIds.size(); ++e) {
                excluded.push_back({{"id", file.excludedIds[e]}, {"reason", file.excludedReasons[e]}});
            }
            report["setting"]["excludedAnchors"] = excluded;
        }
        if (!file.fromModelsFromCells.empty() || !file.toModelsFromCells.empty()) {
            // Each entry is "id model"; the id may hold blanks, the model does not.
            auto models = [](const std::vector<std::string>& entries) {
                json list = json::array();
                for (const std::string& entry : entries) {
                    const std::size_t blank = entry.rfind(' ');
                    list.push_back({{"id", entry.substr(0, blank)}, {"model", entry.substr(blank + 1)}});
                }
                return list;
            };
            report["setting"]["modelsFromCells"] = {{"from", models(file.fromModelsFromCells)},
                                                    {"to", models(file.toModelsFromCells)}};
        }
        if (setting.linkFile.fromCovariance || setting.linkFile.toCovariance) {
            // Each test's item estimates with their covariances, or taken as known without error.
            report["setting"]["covariances"] = {{"from", setting.linkFile.fromCovariance},
                                                {"to", setting.linkFile.toCovariance}};
        }
        if (setting.symmetric) {
            report["setting"]["fromScale"] = {{"grid", Inputs(setting.linkFile.fromGrid, false)},
                                              {"weights", Inputs(setting.linkFile.fromWeights, false)},
                                              {"weightsWords", setting.linkFile.fromWeightsWords}};
        }
    }

    json anchors = json::array();
    anchors.get_ref<json::array_t&>().reserve(analysis.pairs.size());
    const LinkFileSetting& file = setting.linkFile;
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        // Built key by key into room kept for them, without the temporary
        // pairs an initializer list makes.
        json& anchor = anchors.emplace_back(json::object());
        anchor.get_ref<json::object_t&>().reserve(ANCHOR_KEYS);
        // A link file's anchors by their ids in the tables, a run's by number.
        anchor["from"] = p < file.fromIds.size() ? json(file.fromIds[p]) : json(pair.from.item);
        anchor["to"] = p < file.toIds.size() ? json(file.toIds[p]) : json(pair.to.item);
        anchor["fromModel"] = AnchorModelKey(pair.from.model);
        anchor["toModel"] = AnchorModelKey(pair.to.model);
        anchor["fromParameters"] = Parameters(pair.from, single);
        anchor["toParameters"] = Parameters(pair.to, single);
        anchor["flags"] = pair.flags;
        anchor["leaveOutA"] = NumberOrNull(pair.leaveOutA);
        anchor["leaveOutK"] = NumberOrNull(pair.leaveOutK);
        anchor["changeA"] = NumberOrNull(pair.changeA);
        anchor["changeK"] = NumberOrNull(pair.changeK);
        anchor["statisticA"] = NumberOrNull(pair.statisticA);
        anchor["statisticK"] = NumberOrNull(pair.statisticK);
        anchor["share"] = NumberOrNull(pair.share);
    }
    report["anchors"] = std::move(anchors);

    const RunResult& run = analysis.run;
    if (run.present) {
        report["result"] = {
            {"A", Single(run.A)},
            {"K", Single(run.K)},
            {"criterion", Single(run.criterion)},
            {"iterations", run.iterations},
            {"startA", Single(run.startA)},
            {"startK", Single(run.startK)},
            {"startCriterion", Single(run.startCriterion)},
            {"ended", words.ended},
        };
    }
    const MethodResult& refined = Refined(analysis);
    report["refined"] = refined.defined ? Estimate(refined.estimate, true) : json(nullptr);

    json methods = json::object();
    for (std::int32_t m = 0; m < LINK_METHOD_COUNT; ++m) {
        const LinkMethod method = static_cast<LinkMethod>(m);
        methods[LinkMethodKey(method)] =
            Method(analysis.methods[m], method == LinkMethod::Haebara || method == LinkMethod::StockingLord, run.present);
        MethodErrors(analysis, method, methods[LinkMethodKey(method)]);
    }
    report["methods"] = methods;

    const JackknifeResult& jackknife = analysis.jackknife;
    report["jackknife"] = {
        {"method", LinkMethodKey(setting.criterion)},
        {"n", jackknife.n},
        {"seA", NumberOrNull(jackknife.seA)},
        {"seK", NumberOrNull(jackknife.seK)},
        {"measures", words.jackknife},
    };
    if (!jackknife.defined) report["jackknife"]["whyNot"] = jackknife.whyNot;
    report["jackknife"]["statistic"] =
        "|change - mean of the other pairs' changes| / their standard deviation, in A and in K: each pair's "
        "influence on the link, not a test of drift";

    const StabilityResult& stability = analysis.stability;
    json starts = json::array();
    for (const StabilityStart& start : stability.starts) {
        json entry = {{"label", start.label}, {"A", NumberOrNull(start.start.A)}, {"K", NumberOrNull(start.start.K)}};
        entry["reached"] = start.minimum ? Estimate(start.reached, true) : json(nullptr);
        if (!start.minimum) entry["whyNot"] = start.whyNot;
        starts.push_back(entry);
    }
    json minima = json::array();
    for (const MethodResult& minimum : stability.minima) {
        json entry = Estimate(minimum.estimate, true);
        if (run.present) entry["beyondRunCutOff"] = minimum.beyondRunCutOff;
        minima.push_back(entry);
    }
    report["stability"] = {{"starts", starts}, {"minima", minima}, {"runIsLowest", stability.runIsLowest}};
    report["drift"] = DriftJson(analysis.drift, single);
    if (analysis.equatingPresent) report["equating"] = EquatingJson(analysis.equating);

    // A title that is not UTF-8 is written with its faulty bytes replaced.
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
