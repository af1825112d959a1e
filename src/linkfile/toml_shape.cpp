// The shape of a link file checked before the TOML library reads it: how deep
// its arrays and inline tables nest and how many parts a key or a table header
// has, so that no input makes the library go deeper than these bounds, and no
// character beyond ASCII outside quotes and comments. The
// scan knows just enough TOML to tell keys from values: strings of the four
// kinds, comments, table headers, key = value, arrays and inline tables.
#include <cstdint>
#include <string>
#include <vector>

#include "linkfile/link_file.h"

namespace {

// Arrays and inline tables inside one another, at most (a link file needs 2).
constexpr std::size_t MAX_TOML_NESTING = 32;
// Parts of a dotted key or a table header, at most (a link file needs 2).
constexpr std::int32_t MAX_TOML_KEY_PARTS = 32;

enum class Expect { Key, Value, Header };

struct Scan {
    const std::string* text = nullptr;
    const std::string* fileName = nullptr;
    std::size_t at = 0;
    std::int64_t line = 1;
    std::size_t lineStart = 0;
};

[[noreturn]] void Refuse(const Scan& scan, const std::string& what) {
    throw LinkFileError{*scan.fileName, scan.line, static_cast<std::int64_t>(scan.at - scan.lineStart) + 1, what};
}

void NewLine(Scan& scan) {
    ++scan.line;
    scan.lineStart = scan.at + 1;
}

// Steps over the string that starts at scan.at (its quote), escapes and
// multi-line strings included; an unterminated one ends with the text or its
// line, and the library says what is wrong with it.
void SkipString(Scan& scan) {
    const std::string& text = *scan.text;
    const char quote = text[scan.at];
    const bool multiLine = text.compare(scan.at, 3, std::string(3, quote)) == 0;
    scan.at += multiLine ? 3 : 1;
    for (; scan.at < text.size(); ++scan.at) {
        const char c = text[scan.at];
        if (c == '\n') {
            if (!multiLine) return;
            NewLine(scan);
            continue;
        }
        if (c == '\\' && quote == '"') {
            if (scan.at + 1 < text.size() && text[scan.at + 1] == '\n') NewLine(scan);
            ++scan.at;
            continue;
        }
        if (c != quote) continue;
        if (!multiLine) {
            ++scan.at;
            return;
        }
        if (text.compare(scan.at, 3, std::string(3, quote)) == 0) {
            // Up to two more quotes belong to the string's content.
            scan.at += 3;
            while (scan.at < text.size() && text[scan.at] == quote) ++scan.at;
            return;
        }
    }
}

[[noreturn]] void RefuseBeyondAscii(const Scan& scan) {
    Refuse(scan, "a character that is not ASCII outside quotes; keys and values outside quotes are ASCII, "
                 "text goes in quotes");
}

bool EndsBareValue(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' || c == ',' || c == '#';
}

// Where the scan stands in the file's structure.
struct Shape {
    std::vector<char> open;   // the arrays ('[') and inline tables ('{') around the value being read
    Expect expect = Expect::Key;
    std::int32_t keyParts = 1;
    bool lineStart = true;
    // A quote opens a string only where a key or a value starts: at the start
    // of a line or after '=', '[', '{', ',' or a key's '.'. Anywhere else (as
    // in 333'33) it is a character like another, as it is to the library.
    bool tokenStart = true;
};

// Passes what carries no structure at the scan's point: a string, a comment,
// a line end, blanks, a value without quotes. False where the character is
// one of the structure's own.
bool SkipContent(Scan& scan, Shape& shape) {
    const std::string& content = *scan.text;
    const char c = content[scan.at];
    if ((c == '"' || c == '\'') && shape.tokenStart) {
        SkipString(scan);
        shape.lineStart = false;
        shape.tokenStart = false;
        return true;
    }
    if (c == '#') {
        while (scan.at < content.size() && content[scan.at] != '\n') ++scan.at;
        return true;
    }
    if (c == '\n') {
        NewLine(scan);
        ++scan.at;
        shape.tokenStart = true;
        if (shape.open.empty()) {
            shape.expect = Expect::Key;
            shape.keyParts = 1;
            shape.lineStart = true;
        }
        return true;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
        ++scan.at;
        return true;
    }
    // Subtle: the TOML library's test for Unicode white space outside
    // quotes reaches a point it declares unreachable for most characters
    // from U+00A1 on; a link file needs none there.
    if (static_cast<unsigned char>(c) >= 0x80) RefuseBeyondAscii(scan);
    // A value without quotes (a number, true, a date) runs, for the
    // library, to the next white space, ']', '}', ',' or '#', quotes and
    // brackets included: it looks at every character of it.
    if (shape.expect == Expect::Value && c != '[' && c != '{' && c != ']' && c != '}' && c != ',') {
        while (scan.at < content.size() && !EndsBareValue(content[scan.at])) {
            if (static_cast<unsigned char>(content[scan.at]) >= 0x80) RefuseBeyondAscii(scan);
            ++scan.at;
        }
        shape.lineStart = false;
        shape.tokenStart = false;
        return true;
    }
    return false;
}

// Takes the structure's character c at the scan's point: a key's dot, a table
// header, '=', an array or inline table opened or closed, an inline table's
// comma; refuses too many dotted parts or too deep a nesting.
void TakeStructure(Scan& scan, Shape& shape, char c) {
    if (shape.expect != Expect::Value && c == '.' && ++shape.keyParts > MAX_TOML_KEY_PARTS) {
        Refuse(scan, "a key or table name of more than " + std::to_string(MAX_TOML_KEY_PARTS) +
                         " dotted parts; a link file's have at most 2");
    }
    if (shape.lineStart && shape.open.empty() && c == '[') {
        shape.expect = Expect::Header;
        shape.keyParts = 1;
    } else if (shape.expect == Expect::Key && c == '=') {
        shape.expect = Expect::Value;
    } else if (shape.expect == Expect::Value && (c == '[' || c == '{')) {
        shape.open.push_back(c);
        if (shape.open.size() > MAX_TOML_NESTING) {
            Refuse(scan, "arrays or inline tables nested more than " + std::to_string(MAX_TOML_NESTING) +
                             " deep; a link file's are at most 2");
        }
        if (c == '{') {
            shape.expect = Expect::Key;
            shape.keyParts = 1;
        }
    } else if ((c == ']' || c == '}') && !shape.open.empty()) {
        shape.open.pop_back();
        shape.expect = Expect::Value;
    } else if (c == ',' && !shape.open.empty() && shape.open.back() == '{') {
        shape.expect = Expect::Key;
        shape.keyParts = 1;
    }
    shape.lineStart = false;
    shape.tokenStart = c == '=' || c == '[' || c == '{' || c == ',' || (c == '.' && shape.expect != Expect::Value);
    ++scan.at;
}

}  // namespace

void CheckTomlShape(const std::string& content, const std::string& fileName) {
    Scan scan{&content, &fileName};
    Shape shape;
    while (scan.at < content.size()) {
        if (!SkipContent(scan, shape)) TakeStructure(scan, shape, content[scan.at]);
    }
}
