// The shortest decimal that reads back to the same float.
#include "mathlib/shortest_decimal.h"

#include <charconv>
#include <cmath>

std::string ShortestSingle(double value) {
    if (!std::isfinite(value)) return "NaN";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}
