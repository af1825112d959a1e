// The link command on a network file: its inputs read and checked, the
// network analysed, its outputs written all or nothing.
#pragma once

#include <cstdint>

#include "options/options.h"

// The link command on a network file (options.linkFile), with the options'
// outputs besides its [output]. Returns the exit status.
std::int32_t RunNetworkCommand(const ProgramOptions& options);
