// How a run ends, through the real program: the failure stop for a listing that
// cannot be connected, and the normal end of the spine's run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/process_run.h"

namespace {

using testsupport::MaskEndTime;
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

// With no phase doing anything yet, the run writes its result lines, the banner
// and the time line, and ends normally.
TEST(StopRun, SpineRunWritesTheListingAndEndsNormally) {
    ScratchDirectory dir;
    const ProcessResult result = RunProgramBinary(dir.path(), "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.screen, Records({" COMPUTING TRANSFORMATION COEFFICIENTS"}));
    EXPECT_EQ(MaskEndTime(dir.Read("KOV.LIS")), Records({
                                                    " NUMBER OF ITERATIONS PERFORMED =   0",
                                                    " METRIC TRANSFORMATION COEFFICIENTS ARE ",
                                                    " A=     0.0000  K=      0.0000",
                                                    " FUNCTION VALUE =     0.000000",
                                                    "",
                                                    "   ORVELANT",
                                                    " BRESKAMOR",
                                                    "      VALDIRAN",
                                                    "     PROGRAM DATED 14 JULY 1995",
                                                    "       END TIME= HH:MM:SS",
                                                    "",
                                                }));
}

}  // namespace
