// Input editing: one field of an input record read under an I, F, E, D, G or A
// descriptor into one element of an item. Numeric fields go through one scanner
// that yields a sign, a digit string and a decimal exponent; reals are converted
// from that once, exactly, to the nearest float.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "recordio/edit.h"
#include "recordio/record_format.h"

namespace {

// A decimal exponent written in a field saturates here: far beyond the range of
// float whatever the digits, and far from overflowing the arithmetic on it.
constexpr std::int64_t MAX_FIELD_EXPONENT = 1000000000;

// The most digits a 32-bit integer field can hold once leading zeros are gone.
constexpr std::int64_t MAX_INTEGER_DIGITS = 10;

// Where the scan of a numeric field stands.
enum class ScanPlace : std::int32_t {
    Start,          // nothing but blanks yet
    Mantissa,       // after the mantissa's sign or one of its digits or its point
    ExponentStart,  // after the exponent letter: a sign or a digit must follow
    ExponentSign,   // after the exponent's sign: a digit must follow
    Exponent,       // among the exponent's digits
};

// The numeric field as scanned: value = sign * digits * 10^(trailingZeros - fractionDigits
// + exponent). digits has no leading zeros and ends in a non-zero digit (or is empty
// for zero); zeros after it are only counted, so a long blank-zero field costs nothing.
struct NumericField {
    bool realField = false;       // F, E, D, G: point and exponent allowed
    bool blankZero = false;
    bool seenNonBlank = false;
    ScanPlace place = ScanPlace::Start;
    bool negative = false;
    std::string digits;
    std::int64_t trailingZeros = 0;
    std::int64_t mantissaDigitCount = 0;
    bool hasPoint = false;
    std::int64_t fractionDigits = 0;
    bool hasExponent = false;
    bool exponentNegative = false;
    std::int64_t exponent = 0;
    std::int32_t unit = 0;
};

char RecordChar(const std::string& record, std::int64_t column) {
    if (column < 0 || column >= static_cast<std::int64_t>(record.size())) return ' ';
    return record[static_cast<std::size_t>(column)];
}

std::int32_t ClampColumn(std::int64_t column) {
    constexpr std::int64_t maxColumn = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(column > maxColumn ? maxColumn : column);
}

[[noreturn]] void ConversionError(const NumericField& field) { FailureStop(FailureMessage::InputConversion, field.unit); }

void ScanMantissaDigits(NumericField& field, char digit, std::int64_t count) {
    field.place = ScanPlace::Mantissa;
    field.mantissaDigitCount += count;
    if (field.hasPoint) field.fractionDigits += count;
    if (digit == '0') {
        if (!field.digits.empty()) field.trailingZeros += count;
        return;
    }
    field.digits.append(static_cast<std::size_t>(field.trailingZeros), '0');
    field.trailingZeros = 0;
    field.digits.push_back(digit);
}

void ScanExponentDigits(NumericField& field, char digit, std::int64_t count) {
    field.place = ScanPlace::Exponent;
    for (std::int64_t i = 0; i < count && field.exponent != 0 && field.exponent < MAX_FIELD_EXPONENT; ++i) {
        field.exponent = field.exponent * 10 > MAX_FIELD_EXPONENT ? MAX_FIELD_EXPONENT : field.exponent * 10;
    }
    const std::int64_t next = field.exponent + (digit - '0');
    field.exponent = next > MAX_FIELD_EXPONENT ? MAX_FIELD_EXPONENT : next;
}

// count equal digits at the current place of the scan (count > 1 only for the
// zeros that blank mode zero makes of the padding beyond the record).
void ScanDigits(NumericField& field, char digit, std::int64_t count) {
    switch (field.place) {
        case ScanPlace::Start:
        case ScanPlace::Mantissa:
            ScanMantissaDigits(field, digit, count);
            break;
        case ScanPlace::ExponentStart:
        case ScanPlace::ExponentSign:
            // Only the first of them can be other than a zero.
            ScanExponentDigits(field, digit, 1);
            if (count > 1) ScanExponentDigits(field, '0', count - 1);
            break;
        case ScanPlace::Exponent:
            ScanExponentDigits(field, digit, count);
            break;
    }
}

// count blanks of the field: under blank mode null they are ignored; under blank
// mode zero every blank after the first non-blank counts as a zero, including
// those in the exponent.
void ScanBlanks(NumericField& field, std::int64_t count) {
    if (count <= 0 || !field.blankZero || !field.seenNonBlank) return;
    ScanDigits(field, '0', count);
}

void ScanCharacter(NumericField& field, char ch) {
    if (ch == ' ') {
        ScanBlanks(field, 1);
        return;
    }
    field.seenNonBlank = true;
    if (ch >= '0' && ch <= '9') {
        ScanDigits(field, ch, 1);
        return;
    }
    const bool sign = ch == '+' || ch == '-';
    if (sign && field.place == ScanPlace::Start) {
        field.negative = ch == '-';
        field.place = ScanPlace::Mantissa;
        return;
    }
    if (!field.realField) ConversionError(field);
    if (ch == '.' && (field.place == ScanPlace::Start || field.place == ScanPlace::Mantissa) && !field.hasPoint) {
        field.hasPoint = true;
        field.place = ScanPlace::Mantissa;
        return;
    }
    // An exponent is a letter E or D followed by an optionally signed integer, or
    // a sign followed by an integer; either needs a digit of the mantissa before it.
    const bool mantissaDone = field.place == ScanPlace::Mantissa && field.mantissaDigitCount > 0;
    if ((ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd') && mantissaDone) {
        field.hasExponent = true;
        field.place = ScanPlace::ExponentStart;
        return;
    }
    if (sign && (mantissaDone || field.place == ScanPlace::ExponentStart)) {
        field.hasExponent = true;
        field.exponentNegative = ch == '-';
        field.place = ScanPlace::ExponentSign;
        return;
    }
    ConversionError(field);
}

// Scans the field of width columns at state.column; a comma ends it early and the
// next field begins after the comma. Beyond the record the field reads as blanks.
// Moves state.column past the field. Ends the run with message 64 on a character
// the field cannot hold. Returns false when the field is entirely blank.
bool ScanNumericField(const FormatItem& descriptor, EditState& state, bool realField, NumericField& field) {
    field.realField = realField;
    field.blankZero = state.blankZero;
    field.unit = state.unit;
    const std::int64_t width = descriptor.width < 0 ? 0 : descriptor.width;
    const std::int64_t start = state.column < 0 ? 0 : state.column;
    const std::int64_t recordEnd = static_cast<std::int64_t>(state.record.size());
    std::int64_t column = start;
    bool comma = false;
    while (column < start + width && column < recordEnd) {
        const char ch = RecordChar(state.record, column);
        if (ch == ',') {
            comma = true;
            break;
        }
        ScanCharacter(field, ch);
        ++column;
    }
    if (comma) {
        state.column = ClampColumn(column + 1);
    } else {
        // Pad mode: what is left of the field lies beyond the record and reads as blanks.
        ScanBlanks(field, start + width - column);
        state.column = ClampColumn(start + width);
    }
    if (!field.seenNonBlank) return false;
    // A sign or a point alone is no number, nor is an exponent without digits.
    if (field.mantissaDigitCount == 0) ConversionError(field);
    if (field.place == ScanPlace::ExponentStart || field.place == ScanPlace::ExponentSign) ConversionError(field);
    return true;
}

std::int32_t IntegerValue(const NumericField& field) {
    const std::int64_t digitCount = static_cast<std::int64_t>(field.digits.size()) + field.trailingZeros;
    if (field.digits.empty()) return 0;
    if (digitCount > MAX_INTEGER_DIGITS) ConversionError(field);
    std::int64_t magnitude = 0;
    for (char digit : field.digits) magnitude = magnitude * 10 + (digit - '0');
    for (std::int64_t i = 0; i < field.trailingZeros; ++i) magnitude = magnitude * 10;
    const std::int64_t value = field.negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        ConversionError(field);
    }
    return static_cast<std::int32_t>(value);
}

// The float nearest to sign * digits * 10^exponent, from one exact conversion.
float NearestFloat(bool negative, const std::string& digits, std::int64_t exponent) {
    const float zero = negative ? -0.0f : 0.0f;
    const float infinity = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (digits.empty()) return zero;
    // The value lies in [10^leading, 10^(leading+1)).
    const std::int64_t leading = exponent + static_cast<std::int64_t>(digits.size()) - 1;
    // Beyond about 3.4E38 every value is an infinity, below half the smallest
    // subnormal (about 7.0E-46) a zero; the conversion decides the values between.
    if (leading >= 39) return infinity;
    if (leading <= -47) return zero;
    std::string text;
    text.reserve(digits.size() + 24);
    if (negative) text.push_back('-');
    text += digits;
    text.push_back('e');
    char exponentText[24];
    const auto written = std::to_chars(exponentText, exponentText + sizeof exponentText, exponent);
    text.append(exponentText, written.ptr);
    float value = zero;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Subtle: out of range leaves value untouched; it means the correctly rounded
    // result is an infinity (large magnitude) or a zero (small magnitude).
    if (result.ec == std::errc::result_out_of_range) return leading >= 0 ? infinity : zero;
    return value;
}

float RealValue(const NumericField& field, const FormatItem& descriptor, std::int32_t scale) {
    std::int64_t exponent = field.trailingZeros - field.fractionDigits;
    exponent += field.exponentNegative ? -field.exponent : field.exponent;
    // Without a point the last d digits are the fraction; without an exponent the
    // scale factor k divides the value by 10^k.
    if (!field.hasPoint) exponent -= descriptor.digits;
    if (!field.hasExponent) exponent -= scale;
    return NearestFloat(field.negative, field.digits, exponent);
}

// Aw or A for a text element of length characters: with w >= length the rightmost
// length characters of the field, else its w characters followed by blanks.
void EditTextInput(const FormatItem& descriptor, EditState& state, char* element, std::int32_t length) {
    const std::int64_t width = descriptor.width < 0 ? length : descriptor.width;
    const std::int64_t start = state.column < 0 ? 0 : state.column;
    const std::int64_t first = width >= length ? start + width - length : start;
    for (std::int32_t i = 0; i < length; ++i) {
        element[i] = i < width ? RecordChar(state.record, first + i) : ' ';
    }
    state.column = ClampColumn(start + width);
}

}  // namespace

void EditInputField(const FormatItem& descriptor, EditState& state, const ItemRef& item, std::int32_t element) {
    const bool realDescriptor = descriptor.kind == FormatItemKind::Fixed ||
                                descriptor.kind == FormatItemKind::Exponent ||
                                descriptor.kind == FormatItemKind::DoubleExponent ||
                                descriptor.kind == FormatItemKind::General;
    const bool suits = item.kind == ItemKind::Text      ? descriptor.kind == FormatItemKind::Text
                       : item.kind == ItemKind::Integer ? descriptor.kind == FormatItemKind::Integer
                                                        : realDescriptor;
    if (!suits) FailureStop(FailureMessage::TypeMismatch, state.unit);

    if (item.kind == ItemKind::Text) {
        char* text = static_cast<char*>(item.address) + static_cast<std::ptrdiff_t>(element) * item.length;
        EditTextInput(descriptor, state, text, item.length);
        return;
    }
    NumericField field;
    const bool present = ScanNumericField(descriptor, state, item.kind == ItemKind::Real, field);
    if (item.kind == ItemKind::Integer) {
        static_cast<std::int32_t*>(item.address)[element] = present ? IntegerValue(field) : 0;
    } else {
        static_cast<float*>(item.address)[element] = present ? RealValue(field, descriptor, state.scale) : 0.0f;
    }
}
