// Output editing: the text of one field under I, F (and E, D, G written as F) and
// A, placed in the record being built; asterisks when a value does not fit.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "recordio/edit.h"

namespace {

// Fractional digits that hold every float exactly (the smallest one is 2^-149).
constexpr int EXACT_FRACTION_DIGITS = 149;

void WriteRepeated(char c, std::int32_t count, EditState& state) {
    const std::string fill(static_cast<std::size_t>(count), c);
    WriteOutputText(fill, state);
}

// Writes body right-justified in width columns, or width asterisks when it does
// not fit; an overlong value is not an error.
void WriteRightJustified(std::string_view body, std::int32_t width, EditState& state) {
    const auto length = static_cast<std::int32_t>(body.size());
    if (length > width) {
        WriteRepeated('*', width, state);
        return;
    }
    WriteRepeated(' ', width - length, state);
    WriteOutputText(body, state);
}

// The plus sign that the sign mode asks for in front of a non-negative value.
std::string_view PlusSign(const EditState& state) { return state.signMode == SignMode::Plus ? "+" : ""; }

void EditIntegerOutput(const FormatItem& descriptor, EditState& state, std::int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    std::string body(value >= 0 ? PlusSign(state) : "");
    body.append(digits, result.ptr);
    WriteRightJustified(body, descriptor.width, state);
}

// Infinities and NaN, as wide as the field allows.
void EditNonFiniteOutput(const FormatItem& descriptor, EditState& state, float value) {
    const std::int32_t w = descriptor.width;
    std::string_view body;
    if (std::isnan(value)) {
        body = "NaN";
    } else if (value > 0.0f) {
        body = w >= 8 ? "Infinity" : "Inf";
    } else {
        body = w >= 9 ? "-Infinity" : "-Inf";
    }
    WriteRightJustified(body, w, state);
}

// The magnitude of value times 10^scale, rounded to digits fractional digits:
// integerDigits without leading zeros (empty when the integer part is zero) and
// exactly digits fractional digits.
//
// Rounding works on the exact decimal expansion of the float, so only values
// that really lie halfway are halves; those are rounded away from zero.
void RoundFixed(float magnitude, std::int32_t digits, std::int32_t scale, std::string& integerDigits,
                std::string& fractionDigits) {
    char exact[64 + EXACT_FRACTION_DIGITS];
    const auto result = std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::fixed,
                                      EXACT_FRACTION_DIGITS);
    const std::string_view expansion(exact, static_cast<std::size_t>(result.ptr - exact));
    const std::size_t dot = expansion.find('.');

    // All digits in one string, and the position of the decimal point in it.
    std::string all(expansion.substr(0, dot));
    all.append(expansion.substr(dot + 1));
    std::int64_t point = static_cast<std::int64_t>(dot) + scale;
    if (point < 0) {
        all.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    const std::int64_t cut = point + digits;
    if (cut >= static_cast<std::int64_t>(all.size())) {
        all.append(static_cast<std::size_t>(cut - static_cast<std::int64_t>(all.size())), '0');
    } else {
        const bool roundUp = all[static_cast<std::size_t>(cut)] >= '5';
        all.resize(static_cast<std::size_t>(cut));
        if (roundUp) {
            std::size_t i = all.size();
            while (i > 0 && all[i - 1] == '9') all[--i] = '0';
            if (i > 0) {
                ++all[i - 1];
            } else {
                all.insert(all.begin(), '1');
                ++point;
            }
        }
    }
    std::size_t firstDigit = 0;
    while (firstDigit < static_cast<std::size_t>(point) && all[firstDigit] == '0') ++firstDigit;
    integerDigits.assign(all, firstDigit, static_cast<std::size_t>(point) - firstDigit);
    fractionDigits.assign(all, static_cast<std::size_t>(point));
}

void EditFixedOutput(const FormatItem& descriptor, EditState& state, float value) {
    if (!std::isfinite(value)) {
        EditNonFiniteOutput(descriptor, state, value);
        return;
    }
    std::string integerDigits;
    std::string fractionDigits;
    RoundFixed(std::fabs(value), descriptor.digits, state.scale, integerDigits, fractionDigits);

    // A negative value that rounds to zero is written as zero, without a minus sign.
    const bool roundsToZero = integerDigits.empty() && fractionDigits.find_first_not_of('0') == std::string::npos;
    std::string body(std::signbit(value) && !roundsToZero ? "-" : PlusSign(state));
    // Subtle: with no integer digits the zero before the point is written only
    // when there is room for it, and never dropped when no digit would remain.
    if (integerDigits.empty()) {
        const auto withZero = static_cast<std::int32_t>(body.size() + 2 + fractionDigits.size());
        if (withZero <= descriptor.width || fractionDigits.empty()) body += '0';
    } else {
        body += integerDigits;
    }
    body += '.';
    body += fractionDigits;
    WriteRightJustified(body, descriptor.width, state);
}

void EditTextOutput(const FormatItem& descriptor, EditState& state, const char* text, std::int32_t length) {
    const std::int32_t width = descriptor.width < 0 ? length : descriptor.width;
    if (width > length) {
        WriteRepeated(' ', width - length, state);
        WriteOutputText(std::string_view(text, static_cast<std::size_t>(length)), state);
    } else {
        WriteOutputText(std::string_view(text, static_cast<std::size_t>(width)), state);
    }
}

}  // namespace

void WriteOutputText(std::string_view text, EditState& state) {
    // Columns beyond MAX_RECORD_LENGTH are not written.
    const std::int64_t begin = state.column;
    const std::int64_t end = std::min<std::int64_t>(begin + static_cast<std::int64_t>(text.size()), MAX_RECORD_LENGTH);
    if (end > begin) {
        if (static_cast<std::int64_t>(state.record.size()) < end) state.record.resize(static_cast<std::size_t>(end), ' ');
        state.record.replace(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin), text.data(),
                             static_cast<std::size_t>(end - begin));
        if (end > state.highestColumn) state.highestColumn = static_cast<std::int32_t>(end);
    }
    state.column = static_cast<std::int32_t>(std::max(begin, end));
}

void EditOutputField(const FormatItem& descriptor, EditState& state, const ItemRef& item, std::int32_t element) {
    switch (descriptor.kind) {
    case FormatItemKind::Integer:
        if (item.kind != ItemKind::Integer) FailureStop(FailureMessage::TypeMismatch, state.unit);
        EditIntegerOutput(descriptor, state, static_cast<const std::int32_t*>(item.address)[element]);
        return;
    case FormatItemKind::Fixed:
    case FormatItemKind::Exponent:
    case FormatItemKind::DoubleExponent:
    case FormatItemKind::General:
        // E, D and G write a real as F with the same width and digits.
        if (item.kind != ItemKind::Real) FailureStop(FailureMessage::TypeMismatch, state.unit);
        EditFixedOutput(descriptor, state, static_cast<const float*>(item.address)[element]);
        return;
    case FormatItemKind::Text:
        if (item.kind != ItemKind::Text) FailureStop(FailureMessage::TypeMismatch, state.unit);
        EditTextOutput(descriptor, state, static_cast<const char*>(item.address) + element * item.length, item.length);
        return;
    default:
        return;
    }
}
