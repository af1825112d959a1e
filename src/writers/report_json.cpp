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
    json object = ParametersJson(item.model, parameters, single);
    // A link file's item: a as its table gives it, beside its D and the slope
    // the criterion uses.
    if (std::isfinite(parameters.D) && item.model != ItemModel::NRM) {
        object["D"] = NumberOrNull(parameters.D);
        object["logisticSlope"] = NumberOrNull(parameters.D * parameters.a);
    }
    return object;
}

// An item by its id, or by its number where it is known by its number alone.
json ItemJson(const AnchorItem& item) { return item.id.empty() ? json(item.item) : json(item.id); }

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

// The constants of the record's rules: the run's (single precision) where it
// restates one, then the analysis's.
json Constants(const LinkAnalysis& analysis) {
    json object = json::object();
    if (analysis.run) {
        const RunConstants& run = analysis.run->constants;
        object["normalOgiveFactor"] = Single(run.normalOgiveFactor);
        object["nominalRatioBound"] = Single(run.nominalRatioBound);
        object["nominalDifferenceBound"] = Single(run.nominalDifferenceBound);
        object["fallbackA"] = Single(run.fallbackA);
        object["fallbackK"] = Single(run.fallbackK);
        object["convergenceTolerance"] = Single(run.convergenceTolerance);
        object["convergenceFloor"] = Single(run.convergenceFloor);
        object["iterationLimit"] = run.iterationLimit;
        object["lineSearchTolerance"] = Single(run.lineSearchTolerance);
        object["lineSearchLimit"] = run.lineSearchLimit;
        object["logisticCutOff"] = Single(run.logisticCutOff);
        object["nominalCutOff"] = Single(run.nominalCutOff);
    }
    const LinkConstants& constants = analysis.setting.constants;
    object["newtonStepLimit"] = constants.newtonStepLimit;
    object["disagreementFactor"] = constants.disagreementFactor;
    object["sameMinimum"] = constants.sameMinimum;
    object["roundingLevel"] = constants.roundingLevel;
    return object;
}

// What to use, its errors and every warning.
json SummaryJson(const LinkAnalysis& analysis) {
    const LinkSummary& summary = analysis.summary;
    json warnings = json::array();
    for (const SummaryWarning& warning : summary.warnings) warnings.push_back({{"key", warning.key}, {"text", warning.text}});
    json summaryObject;
    summaryObject["method"] = summary.defined ? json(LinkMethodKey(summary.method)) : json(nullptr);
    summaryObject["A"] = NumberOrNull(summary.estimate.A);
    summaryObject["K"] = NumberOrNull(summary.estimate.K);
    summaryObject["seA"] = NumberOrNull(summary.seA);
    summaryObject["seK"] = NumberOrNull(summary.seK);
    summaryObject["identified"] = summary.identified;
    // The program's own run beside what to use, when the record has one.
    if (analysis.run) {
        // The run's result minus what to use: null where nothing is to be used.
        summaryObject["runMinusA"] = NumberOrNull(summary.defined ? analysis.run->minusRefinedA : NOT_A_NUMBER);
        summaryObject["runMinusK"] = NumberOrNull(summary.defined ? analysis.run->minusRefinedK : NOT_A_NUMBER);
    }
    const EstimationErrors& estimation = Refined(analysis).estimation;
    if (summary.defined && estimation.defined) {
        summaryObject["seEstimation"] = {{"A", estimation.seA}, {"K", estimation.seK}, {"covAK", estimation.covAK}};
    }
    if (summary.combinedDefined) {
        summaryObject["seCombined"] = {{"A", NumberOrNull(summary.combinedSeA)}, {"K", summary.combinedSeK}};
    }
    summaryObject["warnings"] = warnings;
    if (!summary.defined) summaryObject["whyNot"] = summary.whyNot;
    return summaryObject;
}

// The setting: the model, the points and weights, the criterion and its rules
// in words, the constants, and what the way in tells beside them.
json SettingJson(const LinkAnalysis& analysis) {
    const LinkSetting& setting = analysis.setting;
    const SettingWords& words = setting.words;
    const bool single = setting.singlePrecision;
    json weights = json::array();
    for (double weight : setting.weights) weights.push_back(NumberOrNull(weight));
    json object = {
        {"model", setting.mixedModels ? "mixed" : ItemModelKey(setting.model)},
        {"modelWords", ModelWords(setting)},
        {"mixedModels", setting.mixedModels},
        {"points", setting.grid.size()},
        {"grid", Inputs(setting.grid, single)},
        {"weights", weights},
        {"criterionMethod", LinkMethodKey(setting.criterion)},
        {"criterion", words.criterion},
        {"analysisCriterion", words.analysis},
        {"direction", words.direction},
        {"symmetric", setting.symmetric},
        {"fromMetric", MetricName(setting.fromMetric)},
        {"toMetric", MetricName(setting.toMetric)},
        {"rules", {{"metric", words.metricRule}, {"start", words.startRule}, {"stopping", words.stoppingRule}}},
        {"constants", Constants(analysis)},
    };
    if (setting.weightsWords) object["weightsWords"] = *setting.weightsWords;
    if (!setting.excludedIds.empty()) {
        json excluded = json::array();
        for (std::size_t e = 0; e < setting.excludedIds.size(); ++e) {
            excluded.push_back({{"id", setting.excludedIds[e]}, {"reason", setting.excludedReasons[e]}});
        }
        object["excludedAnchors"] = excluded;
    }
    if (!setting.fromModelsFromCells.empty() || !setting.toModelsFromCells.empty()) {
        // Each entry is "id model"; the id may hold blanks, the model does not.
        auto models = [](const std::vector<std::string>& entries) {
            json list = json::array();
            for (const std::string& entry : entries) {
                const std::size_t blank = entry.rfind(' ');
                list.push_back({{"id", entry.substr(0, blank)}, {"model", entry.substr(blank + 1)}});
            }
            return list;
        };
        object["modelsFromCells"] = {{"from", models(setting.fromModelsFromCells)},
                                     {"to", models(setting.toModelsFromCells)}};
    }
    if (setting.fromCovariance || setting.toCovariance) {
        // Each test's item estimates with their covariances, or taken as known without error.
        object["covariances"] = {{"from", setting.fromCovariance}, {"to", setting.toCovariance}};
    }
    if (setting.symmetric) {
        object["fromScale"] = {{"grid", Inputs(setting.fromGrid, single)},
                               {"weights", Inputs(setting.fromWeights, single)},
                               {"weightsWords", setting.fromWeightsWords}};
    }
    return object;
}

// Each anchor pair: its items, models and parameters, flags and influence.
json AnchorsJson(const LinkAnalysis& analysis) {
    const bool single = analysis.setting.singlePrecision;
    json anchors = json::array();
    anchors.get_ref<json::array_t&>().reserve(analysis.pairs.size());
    for (std::size_t p = 0; p < analysis.pairs.size(); ++p) {
        const AnchorPair& pair = analysis.pairs[p];
        // Built key by key into room kept for them, without the temporary
        // pairs an initializer list makes.
        json& anchor = anchors.emplace_back(json::object());
        anchor.get_ref<json::object_t&>().reserve(ANCHOR_KEYS);
        anchor["from"] = ItemJson(pair.from);
        anchor["to"] = ItemJson(pair.to);
        anchor["fromModel"] = ItemModelKey(pair.from.model);
        anchor["toModel"] = ItemModelKey(pair.to.model);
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
    return anchors;
}

// The program's own run: its result and how it ended.
json RunResultJson(const RunResult& run) {
    return {
            {"A", Single(run.A)},
        {"K", Single(run.K)},
        {"criterion", Single(run.criterion)},
        {"iterations", run.iterations},
        {"startA", Single(run.startA)},
        {"startK", Single(run.startK)},
        {"startCriterion", Single(run.startCriterion)},
        {"ended", RunEndingKey(run.ended)},
    };
}

// Each method's constants, or why it has none, with its errors.
json MethodsJson(const LinkAnalysis& analysis) {
    json methods = json::object();
    for (std::int32_t m = 0; m < LINK_METHOD_COUNT; ++m) {
        const LinkMethod method = static_cast<LinkMethod>(m);
        methods[LinkMethodKey(method)] =
            Method(analysis.methods[m], method == LinkMethod::Haebara || method == LinkMethod::StockingLord,
                   analysis.run.has_value());
        MethodErrors(analysis, method, methods[LinkMethodKey(method)]);
    }
    return methods;
}

json JackknifeJson(const LinkAnalysis& analysis) {
    const JackknifeResult& jackknife = analysis.jackknife;
    json object = {
        {"method", LinkMethodKey(analysis.setting.criterion)},
        {"n", jackknife.n},
        {"seA", NumberOrNull(jackknife.seA)},
        {"seK", NumberOrNull(jackknife.seK)},
        {"measures", JACKKNIFE_WORDS},
    };
    if (!jackknife.defined) object["whyNot"] = jackknife.whyNot;
    object["statistic"] =
        "|change - mean of the other pairs' changes| / their standard deviation, in A and in K: each pair's "
        "influence on the link, not a test of drift";
    return object;
}

// The check for other minima: its starts, where each went, the minima found.
json StabilityJson(const LinkAnalysis& analysis) {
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
        if (analysis.run) entry["beyondRunCutOff"] = minimum.beyondRunCutOff;
        minima.push_back(entry);
    }
    return {{"starts", starts}, {"minima", minima}, {"runIsLowest", stability.runIsLowest}};
}

}  // namespace

std::string LinkReportJson(const LinkAnalysis& analysis) {
    json report;
    report["program"] = {{"name", analysis.programName}, {"version", analysis.programVersion}};
    report["title"] = analysis.setting.title;
    report["summary"] = SummaryJson(analysis);
    report["setting"] = SettingJson(analysis);
    report["anchors"] = AnchorsJson(analysis);
    if (analysis.run) report["result"] = RunResultJson(*analysis.run);
    const MethodResult& refined = Refined(analysis);
    report["refined"] = refined.defined ? Estimate(refined.estimate, true) : json(nullptr);
    report["methods"] = MethodsJson(analysis);
    report["jackknife"] = JackknifeJson(analysis);
    report["stability"] = StabilityJson(analysis);
    report["drift"] = DriftJson(analysis.drift, analysis.setting.singlePrecision);
    if (analysis.equatingPresent) report["equating"] = EquatingJson(analysis.equating);

    // A title that is not UTF-8 is written with its faulty bytes replaced.
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
