/*
 * Turns doubles and item parameters into JSON values, choosing for each number between its double
 * form and its shortest single-precision decimal. ParametersJson picks the keys by model and
 * passes the numbers through Input or Inputs, which both end in Single or NumberOrNull.
 */
#include "writers/json_numbers.h"

#include <charconv>
#include <cmath>
#include <string>

using json = nlohmann::ordered_json;

json NumberOrNull(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json Single(double value) {
    if (!std::isfinite(value)) return json(nullptr);
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    if (error != std::errc()) return json(value);
    // Going through text drops the digits that widening a float adds: 0.1 read as a float is
    // 0.10000000149 as a double, but its shortest text is 0.1, which stod reads as the double 0.1.
    return json(std::stod(std::string(buffer, end)));
}

json Input(double value, bool single) { return single ? Single(value) : NumberOrNull(value); }

json Inputs(const std::vector<double>& values, bool single) {
    json list = json::array();
    for (double value : values) list.push_back(Input(value, single));
    return list;
}

nlohmann::ordered_json ParametersJson(ItemModel model, const ItemParameters& parameters, bool single) {
    using json = nlohmann::ordered_json;
    json object = json::object();
    switch (model) {
        case ItemModel::NRM:
            object["a"] = Inputs(parameters.slopes, single);
            object["c"] = Inputs(parameters.intercepts, single);
            break;
        case ItemModel::GRM:
        case ItemModel::PCM:
        case ItemModel::GPCM:
            object["a"] = Input(parameters.a, single);
            object["b"] = Inputs(parameters.b, single);
            break;
        default:
            object["a"] = Input(parameters.a, single);
            // The remaining models have one difficulty, the first of b; an empty b gives null.
            object["b"] = parameters.b.empty() ? json(nullptr) : Input(parameters.b.front(), single);
            if (model == ItemModel::ThreePL) object["c"] = Input(parameters.c, single);
    }
    return object;
}
