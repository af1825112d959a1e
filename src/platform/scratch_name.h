// What both implementations of the report files' side share: the scratch names.
#pragma once

#include <string>

#include "platform/platform.h"

// Every scratch name, journal and lock of the program starts with this.
constexpr const char* SCRATCH_PREFIX = ".cclink-";
// The random letters or digits of a stem after the prefix.
constexpr std::size_t SCRATCH_STEM_LETTERS = 8;

// A fresh stem: the prefix and eight random letters or digits.
std::string NewScratchStem();

// Gives scratch a fresh scratch name: its stem (or a fresh one when it has
// none), a number and ".tmp", short beside any final name of a file system's
// 255 bytes.
void NewScratchName(ScratchFile& scratch);
