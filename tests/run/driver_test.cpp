// The run's spine through the real program.
#include <gtest/gtest.h>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

TEST(RunDriver, ProgramStartsAndEnds) {
    ScratchDirectory dir;
    ProcessResult result = RunProgramBinary(dir.path(), "");
    EXPECT_NE(result.exitStatus, -1);
}
