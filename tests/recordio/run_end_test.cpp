// How a run ends, through the real program: the failure stop for a listing that
// cannot be connected and the end of keyboard input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/process_run.h"

namespace {

using testsupport::ProcessResult;
using testsupport::Records;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

TEST(FailureStop, UnopenableListingEndsTheRunBeforeAnythingElse) {
    ScratchDirectory dir;
    std::filesystem::create_directory(dir / "KOV.LIS");
    const ProcessResult result = RunProgramBinary(dir.path(), "");
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.exitStatus, -1);
    EXPECT_EQ(result.screen, "");
    EXPECT_EQ(result.errors, std::string(std::strerror(EISDIR)) + "\nsevere (30): open failure, unit 9, file " +
                                 (dir / "KOV.LIS").string() + "\n");
}

// The end of keyboard input at the first question is the end-of-file stop on the
// keyboard unit: nothing reaches the listing, which is left empty.
TEST(FailureStop, EndOfKeyboardInputAtTheFirstQuestion) {
    ScratchDirectory dir;
    const ProcessResult result = RunProgramBinary(dir.path(), "");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.screen, Records({" TYPE A TITLE FOR THE COMPUTER RUN  "}));
    EXPECT_EQ(result.errors, "severe (24): end-of-file during read, unit 5, file CONIN$\n");
    EXPECT_TRUE(dir.Exists("KOV.LIS"));
    EXPECT_EQ(dir.Read("KOV.LIS"), "");
}

}  // namespace
