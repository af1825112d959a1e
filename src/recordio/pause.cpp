// The pause with which a run reports a limit: the message stays on the screen
// until the user answers with an empty line.
#include <string>
#include <string_view>

#include "recordio/record_format.h"
#include "recordio/units.h"

void PauseRun(std::string_view message) {
    std::string line;
    while (true) {
        WriteRecord(SCREEN_UNIT, message);
        // Subtle: at the end of keyboard input no answer can come, so the pause
        // ends and the run goes on; the next read that needs a line ends the run.
        if (!ReadNextRecord(KEYBOARD_UNIT, line) || line.empty()) return;
    }
}
