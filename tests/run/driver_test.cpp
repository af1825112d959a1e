// The run's spine through the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "recordio/record_format.h"
#include "run/run_driver.h"
#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

TEST(RunDriver, ProgramStartsAndEnds) {
    ScratchDirectory dir;
    ProcessResult result = RunProgramBinary(dir.path(), "");
    EXPECT_NE(result.exitStatus, -1);
}

// A keyboard that gives its lines and then fails with the given fault, as a
// device or the language's library may.
class FailingKeyboard : public std::streambuf {
public:
    FailingKeyboard(std::string lines, std::function<void()> fault) : lines_(std::move(lines)), fault_(std::move(fault)) {
        setg(lines_.data(), lines_.data(), lines_.data() + lines_.size());
    }

protected:
    int_type underflow() override {
        fault_();
        return traits_type::eof();
    }

private:
    std::string lines_;
    std::function<void()> fault_;
};

TEST(RunDriver, EveryUnexpectedEndIsStatedAndKeepsWhatWasWritten) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string errors;
    };
    const Case cases[] = {
        {"library fault", [] { throw std::runtime_error("keyboard device failed"); },
         "severe (8): internal error, keyboard device failed\n"},
        {"memory exhausted", [] { throw std::bad_alloc(); }, "severe (41): insufficient virtual memory\n"},
        {"unknown exception", [] { throw 7; }, "severe (8): internal error, unknown exception\n"},
    };
    // Everything up to the confirmation, so the listing holds the echo when the
    // keyboard fails at the FROM anchor list.
    const std::string answers = "TITLE OF THE RUN\n5\nD\n1\nfrom.dat\n(F10.4)\n2\nL\nto.dat\n(F10.4)\n2\nL\nout.dat\nN\nY\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        FailingKeyboard buffer(answers, c.fault);
        std::istream keyboard(&buffer);
        keyboard.exceptions(std::ios::badbit);
        std::ostringstream screen;
        std::ostringstream errors;
        BindConsole(&keyboard, &screen, &errors);
        auto state = std::make_unique<RunState>();
        const std::int32_t status = RunProgram(*state);
        BindConsole(nullptr, nullptr, nullptr);
        std::filesystem::current_path(previous);

        EXPECT_EQ(status, 1);
        EXPECT_EQ(errors.str(), c.errors);
        // The echo of the confirmed answers was in the listing before the fault.
        EXPECT_NE(dir.Read("KOV.LIS").find("TITLE OF THE RUN"), std::string::npos);
    }
}
