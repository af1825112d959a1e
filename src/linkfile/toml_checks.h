// The refusals that every table of a link file shares: a fault at the place
// toml++ gives for it, and keys that the table does not know.
#pragma once

#include <string>
#include <vector>
#include <toml++/toml.h>

// Throws LinkFileError for fileName at the start of region (1-based line and column).
[[noreturn]] void RefuseAt(const std::string& fileName, const toml::source_region& region, const std::string& what);

// Refuses every key of table that allowed does not hold, naming where (the
// table, as "[link]"), the nearest allowed key and all of them.
void CheckTableKeys(const toml::table& table, const std::vector<std::string>& allowed, const std::string& where,
                    const std::string& fileName);

#include "models/ability_weights.h"

// The kind of the weights value at node: "uniform" (where uniformAllowed),
// "normal", "quadrature" or a file name with an extension or a directory.
// Anything else is refused as an unknown kind, with the nearest kind.
WeightsKind ReadWeightsKind(const toml::node& node, bool uniformAllowed, const std::string& where,
                            const std::string& fileName);

// Refuses every key of table among points, range, mean and sd that weights of
// kind do not use (uniform: points, range; normal: points, range, mean, sd;
// quadrature: points, mean, sd; a file: none), naming where (the table).
void CheckWeightsKeys(const toml::table& table, WeightsKind kind, const std::string& where,
                      const std::string& fileName);

// Refuses text, the string at region, when it holds a control character (NUL,
// a line end, an escape, DEL): a file name holding one would be cut or mangled
// by the system, a title would garble the console and the reports. key names
// the value, what the kind of string ("a file name", "a title").
void RefuseControlCharacters(const std::string& fileName, const toml::source_region& region, const std::string& text,
                             const std::string& key, const std::string& what);
