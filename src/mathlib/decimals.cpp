// Decimals in words, by std::to_chars (exact, whatever the locale).
#include "mathlib/decimals.h"

#include <charconv>
#include <cmath>

std::string ShortestSingle(double value) {
    if (!std::isfinite(value)) return "NaN";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}

std::string FixedDecimals(double value, int decimals) {
    if (!std::isfinite(value)) return "NaN";
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}
