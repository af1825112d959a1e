// Format text in, parsed format out. The whole text is parsed before any record
// is touched, so a fault late in a format is found even when the list of a
// statement would end before reaching it.
#include <cstdio>
#include <cstdlib>

#include "recordio/record_format.h"

namespace {

// The parse position and the error, if any; nothing here may rely on other
// objects with dynamic initialisation, because layouts are parsed while the
// program's constants are initialised.
struct FormatScanner {
    std::string_view text;
    std::size_t pos = 0;
    std::int32_t errorOffset = -1;
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(FormatScanner& scan) {
    while (scan.pos < scan.text.size() && scan.text[scan.pos] == ' ') ++scan.pos;
}

// The next character that is not a blank, upper-cased; '\0' at the end of the text.
char Peek(FormatScanner& scan) {
    SkipBlanks(scan);
    return scan.pos < scan.text.size() ? Upper(scan.text[scan.pos]) : '\0';
}

bool Fail(FormatScanner& scan, std::size_t at) {
    if (scan.errorOffset < 0) scan.errorOffset = static_cast<std::int32_t>(at);
    return false;
}

// An unsigned integer; blanks between its digits are ignored like blanks anywhere.
// Fails where no digit stands, or at the first digit when the number is too large.
bool ScanNumber(FormatScanner& scan, std::int32_t& value) {
    SkipBlanks(scan);
    const std::size_t start = scan.pos;
    if (scan.pos >= scan.text.size() || !IsDigit(scan.text[scan.pos])) return Fail(scan, scan.pos);
    value = 0;
    while (scan.pos < scan.text.size() && (IsDigit(scan.text[scan.pos]) || scan.text[scan.pos] == ' ')) {
        if (scan.text[scan.pos] != ' ') {
            value = value * 10 + (scan.text[scan.pos] - '0');
            if (value > MAX_FORMAT_NUMBER) return Fail(scan, start);
        }
        ++scan.pos;
    }
    return true;
}

// A number that must be at least 1 (widths, counts, columns).
bool ScanPositive(FormatScanner& scan, std::int32_t& value) {
    SkipBlanks(scan);
    const std::size_t start = scan.pos;
    if (!ScanNumber(scan, value)) return false;
    if (value < 1) return Fail(scan, start);
    return true;
}

bool IsRealDescriptor(FormatItemKind kind) {
    return kind == FormatItemKind::Fixed || kind == FormatItemKind::Exponent ||
           kind == FormatItemKind::DoubleExponent || kind == FormatItemKind::General;
}

// The comma may be left out before and after "/" and ":", and between kP and a
// following F, E, D or G descriptor (with or without its repeat count).
bool CommaOptional(FormatItemKind previous, FormatItemKind next) {
    auto isMark = [](FormatItemKind k) { return k == FormatItemKind::RecordEnd || k == FormatItemKind::Colon; };
    return isMark(previous) || isMark(next) || (previous == FormatItemKind::Scale && IsRealDescriptor(next));
}

// A text item; the scanner stands on its opening delimiter. A doubled delimiter
// stands for one.
bool ScanLiteral(FormatScanner& scan, FormatItem& item) {
    const char delimiter = scan.text[scan.pos++];
    item.kind = FormatItemKind::Literal;
    while (true) {
        if (scan.pos >= scan.text.size()) return Fail(scan, scan.pos);
        const char c = scan.text[scan.pos++];
        if (c == delimiter) {
            if (scan.pos < scan.text.size() && scan.text[scan.pos] == delimiter) {
                item.text += delimiter;
                ++scan.pos;
                continue;
            }
            return true;
        }
        item.text += c;
    }
}

// One item other than ")" and ","; the scanner stands on its first character.
bool ScanItem(FormatScanner& scan, FormatItem& item) {
    const std::size_t start = scan.pos;
    item.offset = static_cast<std::int32_t>(start);

    // An optional sign (scale factors only) and a number: a repeat count, the n
    // of nX or the k of kP.
    bool hasSign = false;
    bool negative = false;
    char c = Peek(scan);
    if (c == '+' || c == '-') {
        hasSign = true;
        negative = c == '-';
        ++scan.pos;
        c = Peek(scan);
        if (!IsDigit(c)) return Fail(scan, scan.pos);
    }
    bool hasNumber = false;
    std::int32_t number = 0;
    const std::size_t numberAt = scan.pos;
    if (IsDigit(c)) {
        if (!ScanNumber(scan, number)) return false;
        hasNumber = true;
        c = Peek(scan);
    }
    const std::size_t letterAt = scan.pos;
    if (hasSign && c != 'P') return Fail(scan, letterAt);
    // A repeat count, unlike k in kP, must be positive.
    auto takeRepeat = [&]() {
        if (hasNumber && number < 1) return Fail(scan, numberAt);
        item.repeat = hasNumber ? number : 1;
        return true;
    };

    switch (c) {
    case 'P':
        if (!hasNumber) return Fail(scan, letterAt);
        ++scan.pos;
        item.kind = FormatItemKind::Scale;
        item.scale = negative ? -number : number;
        return true;
    case '(':
        ++scan.pos;
        item.kind = FormatItemKind::GroupOpen;
        return takeRepeat();
    case '/':
        ++scan.pos;
        item.kind = FormatItemKind::RecordEnd;
        return takeRepeat();
    case 'X':
        // X alone moves one column, as 1X.
        ++scan.pos;
        item.kind = FormatItemKind::Skip;
        if (hasNumber && number < 1) return Fail(scan, numberAt);
        item.width = hasNumber ? number : 1;
        return true;
    case 'I':
        ++scan.pos;
        item.kind = FormatItemKind::Integer;
        return takeRepeat() && ScanPositive(scan, item.width);
    case 'F':
    case 'E':
    case 'D':
    case 'G':
        ++scan.pos;
        item.kind = c == 'F'   ? FormatItemKind::Fixed
                    : c == 'E' ? FormatItemKind::Exponent
                    : c == 'D' ? FormatItemKind::DoubleExponent
                               : FormatItemKind::General;
        if (!takeRepeat() || !ScanPositive(scan, item.width)) return false;
        if (Peek(scan) != '.') return Fail(scan, scan.pos);
        ++scan.pos;
        return ScanNumber(scan, item.digits);
    case 'A':
        ++scan.pos;
        item.kind = FormatItemKind::Text;
        if (!takeRepeat()) return false;
        if (IsDigit(Peek(scan))) return ScanPositive(scan, item.width);
        item.width = -1;
        return true;
    default:
        break;
    }
    // Nothing below takes a number in front.
    if (hasNumber) return Fail(scan, letterAt);
    switch (c) {
    case 'T':
        ++scan.pos;
        item.kind = FormatItemKind::Tab;
        if (Peek(scan) == 'L') {
            item.kind = FormatItemKind::TabLeft;
            ++scan.pos;
        } else if (Peek(scan) == 'R') {
            item.kind = FormatItemKind::TabRight;
            ++scan.pos;
        }
        return ScanPositive(scan, item.width);
    case 'B':
        ++scan.pos;
        if (Peek(scan) == 'N') {
            item.kind = FormatItemKind::BlankNull;
        } else if (Peek(scan) == 'Z') {
            item.kind = FormatItemKind::BlankZero;
        } else {
            return Fail(scan, scan.pos);
        }
        ++scan.pos;
        return true;
    case 'S':
        ++scan.pos;
        item.kind = FormatItemKind::SignDefault;
        if (Peek(scan) == 'P') {
            item.kind = FormatItemKind::SignPlus;
            ++scan.pos;
        } else if (Peek(scan) == 'S') {
            item.kind = FormatItemKind::SignSuppress;
            ++scan.pos;
        }
        return true;
    case ':':
        ++scan.pos;
        item.kind = FormatItemKind::Colon;
        return true;
    case '\'':
    case '"':
        return ScanLiteral(scan, item);
    default:
        // Everything else, the descriptors L, O, Z, Q, H, "$" and "\" included.
        return Fail(scan, letterAt);
    }
}

bool ScanFormat(FormatScanner& scan, RecordFormat& format) {
    // Where the list stands: just after a "(", just after a ",", or after an item.
    enum class After { Open, Comma, Item };

    if (Peek(scan) != '(') return Fail(scan, scan.pos);
    FormatItem outer;
    outer.kind = FormatItemKind::GroupOpen;
    outer.offset = static_cast<std::int32_t>(scan.pos);
    ++scan.pos;
    format.items.push_back(outer);

    std::int32_t openGroups[MAX_FORMAT_DEPTH];
    std::int32_t depth = 1;
    openGroups[0] = 0;
    After after = After::Open;
    FormatItemKind previous = FormatItemKind::GroupOpen;

    while (true) {
        const char c = Peek(scan);
        if (scan.pos >= scan.text.size()) return Fail(scan, scan.pos);   // no final ")"
        if (c == ',') {
            if (after != After::Item) return Fail(scan, scan.pos);
            after = After::Comma;
            ++scan.pos;
            continue;
        }
        if (c == ')') {
            // "()" is an empty format; a group inside must hold something, and a
            // comma must be followed by an item.
            if (after == After::Comma || (after == After::Open && depth > 1)) return Fail(scan, scan.pos);
            FormatItem close;
            close.kind = FormatItemKind::GroupClose;
            close.offset = static_cast<std::int32_t>(scan.pos);
            close.match = openGroups[depth - 1];
            format.items[static_cast<std::size_t>(close.match)].match = static_cast<std::int32_t>(format.items.size());
            format.items.push_back(close);
            ++scan.pos;
            --depth;
            if (depth == 0) return true;   // whatever follows the final ")" is ignored
            after = After::Item;
            previous = FormatItemKind::GroupClose;
            continue;
        }
        FormatItem item;
        if (!ScanItem(scan, item)) return false;
        if (after == After::Item && !CommaOptional(previous, item.kind)) return Fail(scan, static_cast<std::size_t>(item.offset));
        if (item.kind == FormatItemKind::GroupOpen) {
            if (depth == MAX_FORMAT_DEPTH) return Fail(scan, static_cast<std::size_t>(item.offset));
            openGroups[depth++] = static_cast<std::int32_t>(format.items.size());
            after = After::Open;
        } else {
            after = After::Item;
        }
        previous = item.kind;
        format.items.push_back(std::move(item));
    }
}

}  // namespace

bool ParseRecordFormat(std::string_view text, RecordFormat& format, std::int32_t& errorOffset) {
    format.items.clear();
    format.reversionIndex = 0;
    format.text = std::string(text);
    FormatScanner scan{text, 0, -1};
    if (!ScanFormat(scan, format)) {
        errorOffset = scan.errorOffset;
        format.items.clear();
        return false;
    }
    errorOffset = -1;
    // Reversion resumes at the group whose "(" matches the last ")" before the
    // final one (always a group at the outer level), else at the first item.
    const std::size_t last = format.items.size() - 1;
    for (std::size_t i = last; i-- > 1;) {
        if (format.items[i].kind == FormatItemKind::GroupClose) {
            format.reversionIndex = format.items[i].match;
            break;
        }
    }
    return true;
}

RecordFormat ParseLayout(std::string_view text) {
    RecordFormat format;
    std::int32_t errorOffset = 0;
    if (!ParseRecordFormat(text, format, errorOffset)) {
        std::fprintf(stderr, "faulty record layout at offset %d: %.*s\n", static_cast<int>(errorOffset),
                     static_cast<int>(text.size()), text.data());
        std::abort();
    }
    return format;
}

Layout::operator const RecordFormat&() const {
    // Kept until the process ends, like the layout itself.
    if (parsed == nullptr) parsed = new RecordFormat(ParseLayout(text));
    return *parsed;
}
