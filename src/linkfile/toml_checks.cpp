#include "linkfile/toml_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>

#include "files/weights_file.h"
#include "linkfile/link_file.h"

void RefuseAt(const std::string& fileName, const toml::source_region& region, const std::string& what) {
    throw LinkFileError{fileName, static_cast<std::int64_t>(region.begin.line),
                        static_cast<std::int64_t>(region.begin.column), what};
}

void CheckTableKeys(const toml::table& table, const std::vector<std::string>& allowed, const std::string& where,
                    const std::string& fileName) {
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
        std::string list;
        for (const std::string& candidate : allowed) list += (list.empty() ? "" : ", ") + candidate;
        RefuseAt(fileName, key.source(),
                 "unknown key '" + name + "' in " + where + "; did you mean '" + NearestKey(name, allowed) +
                     "'? allowed: " + list);
    }
}

void RefuseControlCharacters(const std::string& fileName, const toml::source_region& region, const std::string& text,
                             const std::string& key, const std::string& what) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F) continue;
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", c);
        RefuseAt(fileName, region,
                 key + " holds the control character " + std::string(code) + " at byte " + std::to_string(i + 1) +
                     ", which " + what + " may not hold; allowed: printable characters");
    }
}

WeightsKind ReadWeightsKind(const toml::node& node, bool uniformAllowed, const std::string& where,
                            const std::string& fileName) {
    const std::string allowed = std::string(uniformAllowed ? "\"uniform\", " : "") +
                                "\"normal\", \"quadrature\" or the name of a CSV file with the columns theta and "
                                "weight (as \"weights.csv\")";
    if (!node.is_string() || node.as_string()->get().empty()) {
        RefuseAt(fileName, node.source(), where + " weights must be " + allowed);
    }
    const std::string& value = node.as_string()->get();
    WeightsKind kind = WeightsKind::File;
    if (!WeightsKindOf(value, kind)) {
        std::vector<std::string> kinds = {"normal", "quadrature"};
        if (uniformAllowed) kinds.insert(kinds.begin(), "uniform");
        RefuseAt(fileName, node.source(),
                 "unknown weights '" + value + "' in " + where + "; did you mean '" + NearestKey(value, kinds) +
                     "'? allowed: " + allowed);
    }
    if (kind == WeightsKind::Uniform && !uniformAllowed) {
        RefuseAt(fileName, node.source(), where + " weights must be " + allowed + ": a population has a distribution");
    }
    return kind;
}

void CheckWeightsKeys(const toml::table& table, WeightsKind kind, const std::string& where,
                      const std::string& fileName) {
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        const bool gridKey = name == "points" || name == "range" || name == "mean" || name == "sd";
        if (!gridKey) continue;
        const bool used = kind == WeightsKind::Normal || (kind == WeightsKind::Uniform && (name == "points" || name == "range")) ||
                          (kind == WeightsKind::Quadrature && name != "range");
        if (used) continue;
        const std::string uses = kind == WeightsKind::File       ? "a weights file gives its own points and weights"
                                 : kind == WeightsKind::Uniform   ? "uniform weights take points and range"
                                                                  : "quadrature takes points, mean and sd";
        RefuseAt(fileName, key.source(),
                 where + " " + name + " does nothing with " + WeightsKindName(kind) + " weights: " + uses);
    }
}
