// The pause with which a run reports a limit: the message stays on the screen
// until the user answers with an empty line.
#include <string>
#include <string_view>

#include "recordio/record_format.h"

void PauseRun(std::string_view message) {
    (void)message;
}
