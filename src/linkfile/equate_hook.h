// The equating of a link file: its [equate] table, handed over as the link
// file is read, with the link file's name (its paths are relative to its
// directory, its faults are placed in it as LinkFileError).
#pragma once

#include <toml++/toml.h>

#include <string>

// Takes the [equate] table of the link file linkFileName.
void ReadEquateSection(const toml::table& equate, const std::string& linkFileName);
