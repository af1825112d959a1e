// The pause: Enter continues, any other line shows the message again, and the
// end of keyboard input ends the pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "recordio/record_format.h"
#include "support/process_run.h"

namespace {

struct PauseCase {
    std::string keyboard;
    std::int32_t shown;          // times the message is on the screen
    std::string nextAnswer;      // what the following question reads
};

TEST(PauseRun, WaitsForAnEmptyLine) {
    const std::string message = "too many iterations in DFPMIN";
    const std::vector<PauseCase> cases = {
        {"\nNEXT\n", 1, "NEXT"},
        {"\r\nNEXT\r\n", 1, "NEXT"},
        {"go on\n \n\nNEXT\n", 3, "NEXT"},   // a blank is not an empty line
        {"", 1, ""},
        {"go on\n", 2, ""},
        {"go on\n\x1A\nNEXT\n", 2, ""},       // the end-of-input line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("keyboard [" + c.keyboard + "]");
        std::istringstream keyboard(c.keyboard);
        std::ostringstream screen;
        std::ostringstream errors;
        BindConsole(&keyboard, &screen, &errors);
        PauseRun(message);
        std::vector<std::string> expected(static_cast<std::size_t>(c.shown), message);
        EXPECT_EQ(testsupport::SplitRecords(screen.str()), expected);

        // The run goes on; at the end of input the next read ends it with message 24.
        char answer[4] = {};
        std::int32_t status = 0;
        try {
            FormattedRead(KEYBOARD_UNIT, ParseLayout("(A)"), {Text(answer, 4)});
        } catch (const RunEnd& end) {
            status = end.exitStatus;
        }
        if (c.nextAnswer.empty()) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(errors.str(), "severe (24): end-of-file during read, unit 5, file CONIN$\n");
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(std::string(answer, 4), c.nextAnswer);
        }
        BindConsole(nullptr, nullptr, nullptr);
        DisconnectAllUnits();
    }
}

}  // namespace
