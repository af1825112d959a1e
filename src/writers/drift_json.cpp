// The drift object of the JSON report: every round's test, anchor by anchor.
#include "writers/drift_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "writers/json_numbers.h"

namespace {

using json = nlohmann::ordered_json;

// An anchor's item as the report's anchors give it: by its id, or by its
// number where it is known by its number alone.
json ItemName(const std::string& name, bool byNumber) {
    if (!byNumber) return json(name);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    return error == std::errc() && end == name.data() + name.size() ? json(number) : json(name);
}

json Values(const DriftValues& values) {
    return {{"location", NumberOrNull(values.location)}, {"logA", NumberOrNull(values.logA)}};
}

json Anchor(const DriftAnchor& anchor, bool single, bool wald) {
    if (wald) {
        json object = {
            {"from", ItemName(anchor.from, anchor.byNumber)},
            {"to", ItemName(anchor.to, anchor.byNumber)},
            {"model", ItemModelKey(anchor.model)},
            {"toParameters", ParametersJson(anchor.model, anchor.toParameters, single)},
            {"carried", ParametersJson(anchor.model, anchor.carried, false)},
            {"differences", ParametersJson(anchor.model, anchor.differences, false)},
            {"parameters", anchor.waldParameters},
            {"statistic", NumberOrNull(anchor.waldStatistic)},
            {"df", anchor.waldDf},
            {"p", NumberOrNull(anchor.waldP)},
            {"pAdjusted", NumberOrNull(anchor.waldPAdjusted)},
            {"flagged", anchor.flagged},
        };
        if (!anchor.whyNot.empty()) object["whyNot"] = anchor.whyNot;
        return object;
    }
    json object = {
        {"from", ItemName(anchor.from, anchor.byNumber)},
        {"to", ItemName(anchor.to, anchor.byNumber)},
        {"model", ItemModelKey(anchor.model)},
        {"toParameters", ParametersJson(anchor.model, anchor.toParameters, single)},
        {"carried", ParametersJson(anchor.model, anchor.carried, false)},
        {"differences", ParametersJson(anchor.model, anchor.differences, false)},
        {"testedDifferences", Values(anchor.difference)},
        {"statistic", Values(anchor.statistic)},
        {"df", Values(anchor.df)},
        {"p", Values(anchor.p)},
        {"pAdjusted", Values(anchor.pAdjusted)},
        {"flagged", anchor.flagged},
    };
    if (!anchor.whyNot.empty()) object["whyNot"] = anchor.whyNot;
    return object;
}

json Anchors(const DriftRound& round, bool single, bool wald) {
    json list = json::array();
    for (const DriftAnchor& anchor : round.anchors) list.push_back(Anchor(anchor, single, wald));
    return list;
}

}  // namespace

nlohmann::ordered_json DriftJson(const DriftResult& drift, bool single) {
    const DriftRequest& request = drift.request;
    json object = {{"test", DriftTestKey(request.test)}};
    if (request.test == DriftTest::None) return object;
    object["alpha"] = request.alpha;
    object["purify"] = request.purify;
    if (request.purify) object["minAnchors"] = request.minAnchors;
    if (drift.rounds.empty()) {
        object["whyNot"] = drift.whyNot;
        return object;
    }
    const bool wald = request.test == DriftTest::Wald;
    object["anchors"] = Anchors(drift.rounds.back(), single, wald);
    json rounds = json::array();
    for (const DriftRound& round : drift.rounds) {
        rounds.push_back({{"round", round.round},
                          {"dropped", round.dropped},
                          {"A", NumberOrNull(round.A)},
                          {"K", NumberOrNull(round.K)},
                          {"tests", round.tests},
                          {"flagged", round.flagged},
                          {"anchors", Anchors(round, single, wald)}});
    }
    object["rounds"] = std::move(rounds);
    object["stoppedAtMinimum"] = drift.stoppedAtMinimum;
    return object;
}
