// Runs one phase procedure in-process against a scripted keyboard: a scratch
// directory as the current directory, the console bound to strings, the listing
// connected to "KOV.LIS" there, and the end of the run caught.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

struct ScriptedRun {
    bool runEnded = false;       // the procedure ended the run instead of returning
    std::int32_t exitStatus = 0; // the status of that end
    std::string screen;          // everything written to the console
    std::string errors;          // everything written to the standard error output
    std::string listing;         // the content of "KOV.LIS" once every unit is disconnected
};

// Calls procedure with keyboard as the console input; every unit is
// disconnected afterwards and the previous directory and console restored.
ScriptedRun RunScripted(const std::string& keyboard, const std::function<void()>& procedure);

// text padded with blanks to length characters.
std::string Padded(const std::string& text, std::size_t length);

}  // namespace testsupport
