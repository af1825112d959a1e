// Helpers for tests of the record engine: how a statement ended, and records
// shown in brackets so trailing blanks are visible.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "recordio/record_format.h"

namespace recordtest {

struct Ending {
    std::int32_t status = -1;   // -1: the run did not end
    std::string errors;         // what was written to the standard error output
};

// Runs body with the error output captured (and the keyboard on the stream
// given); every unit is disconnected afterwards.
template <class Body>
Ending RunUntilEnd(Body body, std::istream* keyboard = nullptr) {
    std::ostringstream errors;
    BindConsole(keyboard, nullptr, &errors);
    Ending ending;
    try {
        body();
    } catch (const RunEnd& end) {
        ending.status = end.exitStatus;
    }
    BindConsole(nullptr, nullptr, nullptr);
    DisconnectAllUnits();
    ending.errors = errors.str();
    return ending;
}

inline std::string Bracketed(const std::vector<std::string>& records) {
    std::string shown;
    for (const auto& r : records) shown += "[" + r + "]\n";
    return shown;
}

}  // namespace recordtest
