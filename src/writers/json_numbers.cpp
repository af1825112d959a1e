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
    return json(std::stod(std::string(buffer, end)));
}

json Input(double value, bool single) { return single ? Single(value) : NumberOrNull(value); }

json Inputs(const std::vector<double>& values, bool single) {
    json list = json::array();
    for (double value : values) list.push_back(Input(value, single));
    return list;
}
