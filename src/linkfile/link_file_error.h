// A link file or item table that cannot be used: where (file, 1-based line and
// column; 0 where a fault has no place, as a missing key) and what is wrong and
// what is allowed. The link command turns it into one message and exit status 65.
#pragma once

#include <cstdint>
#include <string>

struct LinkFileError {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string message;
};
