// The equating as a JSON object for programs: a key is there only where its
// value is (a row without a theta has no theta key; an equating not asked for
// has no keys of its own); every double reads back to the same double.
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "writers/equating_tables.h"

namespace {

using json = nlohmann::ordered_json;

// Every value here is a finite number: distributions, points and weights.
json Numbers(const std::vector<double>& values) {
    json list = json::array();
    for (double value : values) list.push_back(value);
    return list;
}

// Sets object[key] to value where value is a finite number.
void PutNumber(json& object, const char* key, double value) {
    if (std::isfinite(value)) object[key] = value;
}

json Moments(const ScoreMoments& moments) {
    json object = json::object();
    PutNumber(object, "mean", moments.mean);
    PutNumber(object, "sd", moments.sd);
    // A distribution on one score has no skewness or kurtosis.
    PutNumber(object, "skewness", moments.skewness);
    PutNumber(object, "kurtosis", moments.kurtosis);
    return object;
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
    json object = {{"maximum", maximum}};
    PutNumber(object, "asymptoteSum", asymptoteSum);
    object["population"] = Population(population);
    if (observed) {
        object["distribution"] = Numbers(distribution);
        object["moments"] = Moments(moments);
    }
    return object;
}

// One row per converted score, with the conversion table's columns as keys.
json Conversion(const EquatingResult& result) {
    const EquatingRequest& request = result.request;
    const EquatingSides sides = SidesOf(result);
    json rows = json::array();
    for (std::int32_t x = 0; x <= sides.maximum; ++x) {
        json row = {{"score", x}};
        if (request.trueScore) {
            PutNumber(row, "theta", result.theta[x]);
            PutNumber(row, "trueScore", result.trueScore[x]);
            row["trueScoreRule"] = TrueScoreRuleName(result.trueScoreRule[x]);
            if (result.errorsPresent) PutNumber(row, "seTrueScore", result.seTrueScore[x]);
        }
        if (request.observedScore) {
            PutNumber(row, "observedScore", result.observedScore[x]);
            PutNumber(row, sides.probabilityKey, (*sides.distribution)[x]);
            if (result.errorsPresent) PutNumber(row, "seObservedScore", result.seObservedScore[x]);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

nlohmann::ordered_json EquatingJson(const EquatingResult& result) {
    const EquatingRequest& request = result.request;
    json object = {
        {"direction", SidesOf(result).directionName},
        {"trueScore", request.trueScore},
        {"observedScore", request.observedScore},
        {"conversion", Conversion(result)},
        {"syntheticWeight", request.syntheticWeight},
        {"from", Test(result.fromMaximum, result.fromAsymptoteSum, request.fromPopulation, request.observedScore,
                      result.fromDistribution, result.fromMoments)},
        {"to", Test(result.toMaximum, result.toAsymptoteSum, request.toPopulation, request.observedScore,
                    result.toDistribution, result.toMoments)},
    };
    if (request.observedScore) object["equated"] = {{"moments", Moments(result.equatedMoments)}};
    return object;
}
