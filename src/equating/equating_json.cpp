// The equating as a JSON object for programs: null for a value that is not a
// finite number and for an equating that was not asked for; every double reads
// back to the same double.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "equating/equating_result.h"

namespace {

using json = nlohmann::ordered_json;

json NumberOrNull(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json Numbers(const std::vector<double>& values) {
    json list = json::array();
    for (double value : values) list.push_back(NumberOrNull(value));
    return list;
}

json Moments(const ScoreMoments& moments) {
    return {{"mean", NumberOrNull(moments.mean)},
            {"sd", NumberOrNull(moments.sd)},
            {"skewness", NumberOrNull(moments.skewness)},
            {"kurtosis", NumberOrNull(moments.kurtosis)}};
}

json Population(const PopulationRequest& population) {
    json object;
    switch (population.kind) {
        case PopulationKind::Uniform:
        case PopulationKind::Normal:
            object = {{"weights", "normal"}, {"range", {population.low, population.high}},
                      {"mean", population.mean}, {"sd", population.sd}};
            break;
        case PopulationKind::Quadrature:
            object = {{"weights", "quadrature"}, {"mean", population.mean}, {"sd", population.sd}};
            break;
        case PopulationKind::File: object = {{"weights", population.file}}; break;
    }
    object["theta"] = Numbers(population.weights.theta);
    object["weight"] = Numbers(population.weights.weight);
    return object;
}

json Test(std::int32_t maximum, double asymptoteSum, const PopulationRequest& population, bool observed,
          const std::vector<double>& distribution, const ScoreMoments& moments) {
    return {{"maximum", maximum},
            {"asymptoteSum", NumberOrNull(asymptoteSum)},
            {"population", Population(population)},
            {"distribution", observed ? Numbers(distribution) : json(nullptr)},
            {"moments", observed ? Moments(moments) : json(nullptr)}};
}

}  // namespace

nlohmann::ordered_json EquatingJson(const EquatingResult& result) {
    const EquatingRequest& request = result.request;
    json rules = nullptr;
    if (request.trueScore) {
        rules = json::array();
        for (TrueScoreRule rule : result.trueScoreRule) rules.push_back(TrueScoreRuleName(rule));
    }
    return {
        {"trueScore", request.trueScore ? Numbers(result.trueScore) : json(nullptr)},
        {"observedScore", request.observedScore ? Numbers(result.observedScore) : json(nullptr)},
        {"theta", request.trueScore ? Numbers(result.theta) : json(nullptr)},
        {"trueScoreRule", rules},
        {"syntheticWeight", request.syntheticWeight},
        {"from", Test(result.fromMaximum, result.fromAsymptoteSum, request.fromPopulation, request.observedScore,
                      result.fromDistribution, result.fromMoments)},
        {"to", Test(result.toMaximum, result.toAsymptoteSum, request.toPopulation, request.observedScore,
                    result.toDistribution, result.toMoments)},
        {"equated", {{"moments", request.observedScore ? Moments(result.equatedMoments) : json(nullptr)}}},
    };
}
