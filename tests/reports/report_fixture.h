// A report procedure run in-process: a scratch directory as the current
// directory, the console bound to strings and the listing held in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/record_format.h"
#include "run/run_state.h"
#include "support/process_run.h"

namespace reporttest {

// name padded with blanks to a 64-character field.
inline TextField Field(std::string_view name) {
    TextField field;
    field.fill(' ');
    std::copy(name.begin(), name.end(), field.begin());
    return field;
}

class ReportRun : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        BindConsole(&keyboard_, &screen_, &errors_);
        ConnectMemoryUnit(LISTING_UNIT, {}, "KOV.LIS");
        state_ = std::make_unique<RunState>();
        state_->spec.listingUnit = LISTING_UNIT;
    }
    void TearDown() override {
        DisconnectAllUnits();
        BindConsole(nullptr, nullptr, nullptr);
        std::filesystem::current_path(previous_);
    }

    // Runs the procedure and returns the exit status when it ended the run, or -1
    // when it returned.
    std::int32_t Run(const std::function<void()>& procedure) {
        try {
            procedure();
        } catch (const RunEnd& end) {
            return end.exitStatus;
        }
        return -1;
    }

    std::vector<std::string> Listing() { return MemoryUnitRecords(LISTING_UNIT); }

    testsupport::ScratchDirectory dir_;
    std::unique_ptr<RunState> state_;
    std::istringstream keyboard_;
    std::ostringstream screen_;
    std::ostringstream errors_;

private:
    std::filesystem::path previous_;
};

}  // namespace reporttest
