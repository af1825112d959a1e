// The link command: cclink link FILE with its report options.
#pragma once

#include <cstdint>

#include "options/options.h"

// The command, from its command line (options.link). Returns the exit status.
std::int32_t RunLinkCommand(const ProgramOptions& options);
