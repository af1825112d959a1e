// What both implementations of the report files' side share: the scratch names.
#pragma once

#include "platform/platform.h"

// Gives scratch a fresh scratch name: ".cclink-", eight random letters or
// digits and ".tmp", short beside any final name of a file system's 255 bytes.
void NewScratchName(ScratchFile& scratch);
