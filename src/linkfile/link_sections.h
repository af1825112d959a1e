// The sections of a link file read from TOML tables that another file holds:
// a network of forms reads each form, each link's anchors and the [link]
// settings with the link file's own readers, so that every key means the same
// and is refused at its place the same way.
#pragma once

#include <string>
#include <toml++/toml.h>
#include <vector>

#include "linkfile/link_file.h"

// One test's keys (items, D, model, ...) of table into section; where names
// the table in messages ("[[forms]] F2"); otherKeys are the caller's own keys
// of the same table, allowed and left to it. fileName is the file of the table,
// against whose directory paths are taken. Throws LinkFileError.
void ReadTestTable(const toml::table& table, const std::string& fileName, const std::string& where,
                   const std::vector<std::string>& otherKeys, TestSection& section);

// An anchors table's keys (pairs, file, ...) into link's anchors, as
// [anchors] is read; where and otherKeys as for ReadTestTable.
void ReadAnchorsTable(const toml::table& table, const std::string& fileName, const std::string& where,
                      const std::vector<std::string>& otherKeys, LinkFile& link);

// root's [link] table (method, weights, points, symmetric, fixA, start and
// the scales) into link; otherKeys are the caller's own keys of [link].
void ReadLinkSettings(const toml::table& root, const std::string& fileName, const std::vector<std::string>& otherKeys,
                      LinkFile& link);
