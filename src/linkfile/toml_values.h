// The values of a link file's TOML tables, each checked against what it may be
// and refused at its line and column: strings, numbers, booleans, paths taken
// against the link file's directory, lists of names, tables within tables.
#pragma once

#include <filesystem>
#include <string>
#include <toml++/toml.h>
#include <vector>

#include "linkfile/link_file.h"

// A TOML file being read: its name, in every message, and the directory its
// paths are taken against.
struct LinkFileReading {
    std::string fileName;
    std::filesystem::path directory;
};

// The 1-based line and column where region starts.
SourcePlace PlaceOf(const toml::source_region& region);

// Throws LinkFileError at region.
[[noreturn]] void Fault(const LinkFileReading& reading, const toml::source_region& region, const std::string& what);

// Refuses every key of table that allowed does not hold (CheckTableKeys).
void CheckKeys(const LinkFileReading& reading, const toml::table& table, const std::string& where,
               const std::vector<std::string>& allowed);

// The table at key of table (name: how messages call it), or null where there
// is none; a key that holds no table is refused.
const toml::table* SubTable(const LinkFileReading& reading, const toml::table& table, const std::string& key,
                            const std::string& name);

// The value at node: a string in quotes; a finite number (an integer read as
// one); true or false. Anything else is refused naming key.
std::string StringValue(const LinkFileReading& reading, const toml::node& node, const std::string& key);

double NumberValue(const LinkFileReading& reading, const toml::node& node, const std::string& key);

bool BoolValue(const LinkFileReading& reading, const toml::node& node, const std::string& key);

// A path of the link file, relative to its directory.
std::string PathValue(const LinkFileReading& reading, const toml::node& node, const std::string& key);

// The list of strings at node.
std::vector<std::string> StringList(const LinkFileReading& reading, const toml::node& node, const std::string& key);
