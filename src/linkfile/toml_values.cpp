// The values of a link file's TOML tables, each checked where it stands.
#include "linkfile/toml_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "linkfile/toml_checks.h"
#include "platform/utf8_path.h"

SourcePlace PlaceOf(const toml::source_region& region) {
    return SourcePlace{static_cast<std::int64_t>(region.begin.line), static_cast<std::int64_t>(region.begin.column)};
}

// Since this does not return, callers use the node right after their check with no else branch.
[[noreturn]] void Fault(const LinkFileReading& reading, const toml::source_region& region, const std::string& what) {
    RefuseAt(reading.fileName, region, what);
}

void CheckKeys(const LinkFileReading& reading, const toml::table& table, const std::string& where,
               const std::vector<std::string>& allowed) {
    CheckTableKeys(table, allowed, where, reading.fileName);
}

// An absent key is no fault, so callers must test the result for null. The pointer leads into
// table itself and is good only as long as that table lives.
const toml::table* SubTable(const LinkFileReading& reading, const toml::table& table, const std::string& key,
                            const std::string& name) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) Fault(reading, node->source(), name + " must be a table ([" + name + "])");
    return node->as_table();
}

std::string StringValue(const LinkFileReading& reading, const toml::node& node, const std::string& key) {
    // The kind is checked first because as_string gives null for a node of another kind.
    if (!node.is_string()) Fault(reading, node.source(), key + " must be a string in quotes");
    return node.as_string()->get();
}

double NumberValue(const LinkFileReading& reading, const toml::node& node, const std::string& key) {
    double value = 0.0;
    if (node.is_integer()) {
        // An integer beyond 2^53 is rounded to the nearest double: 9007199254740993 becomes
        // 9007199254740992.
        value = static_cast<double>(node.as_integer()->get());
    } else if (node.is_floating_point()) {
        value = node.as_floating_point()->get();
    } else {
        Fault(reading, node.source(), key + " must be a number");
    }
    // TOML writes inf and nan as floating-point values, so they pass the kind check above and are
    // refused here.
    if (!std::isfinite(value)) Fault(reading, node.source(), key + " must be a finite number");
    return value;
}

bool BoolValue(const LinkFileReading& reading, const toml::node& node, const std::string& key) {
    if (!node.is_boolean()) Fault(reading, node.source(), key + " must be true or false");
    return node.as_boolean()->get();
}

// A path of the link file, relative to its directory.
std::string PathValue(const LinkFileReading& reading, const toml::node& node, const std::string& key) {
    const std::string text = StringValue(reading, node, key);
    if (text.empty()) Fault(reading, node.source(), key + " must name a file");
    RefuseControlCharacters(reading.fileName, node.source(), text, key, "a file name");
    const std::filesystem::path path = Utf8Path(text);
    // An absolute path is returned as it was written. A relative one is joined to the directory
    // and tidied as text alone, without a look at the disk: "../data/a.txt" read in "links"
    // becomes "data/a.txt".
    return path.is_absolute() ? text : Utf8String((reading.directory / path).lexically_normal());
}

// The list of strings at node (Out: values).
std::vector<std::string> StringList(const LinkFileReading& reading, const toml::node& node, const std::string& key) {
    const toml::array* array = node.as_array();
    if (array == nullptr) Fault(reading, node.source(), key + " must be a list of names in quotes, as [\"block\"]");
    std::vector<std::string> values;
    // Each element is passed with its own node, so a wrong one is refused at its own place in the
    // list. An empty list is accepted and gives no values.
    for (const toml::node& element : *array) values.push_back(StringValue(reading, element, key));
    return values;
}

// Compares without regard to ASCII case and returns the candidate in its own spelling. There is no
// limit on the distance, so some key is returned however remote it is, unless allowed is empty.
std::string NearestKey(const std::string& key, const std::vector<std::string>& allowed) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string from = lower(key);
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : allowed) {
        const std::string to = lower(candidate);
        // Edit distance by one row of the classic table.
        std::vector<std::size_t> row(to.size() + 1);
        // Before any character of from is used, reaching the first j characters of to takes j
        // insertions.
        for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= from.size(); ++i) {
            // diagonal keeps the previous row's entry at j - 1, which row[j - 1] no longer holds
            // once it is overwritten.
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= to.size(); ++j) {
                const std::size_t above = row[j];
                // The three choices drop a character of from, insert one of to, or match or
                // replace one. "alpa" against "alpha" comes to 1, a single insertion.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        // The first candidate must be taken outright, as bestDistance starts at 0 and nothing is
        // below it. The strict comparison keeps the earlier of two equally near keys.
        if (best.empty() || row[to.size()] < bestDistance) {
            best = candidate;
            bestDistance = row[to.size()];
        }
    }
    return best;
}
