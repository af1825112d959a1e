#include "linkfile/toml_checks.h"

#include <algorithm>
#include <cstdint>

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
