// The bundled examples run end to end and recover the transformation their FROM
// anchors were made with (theta* = 1.15 theta + 0.35, with a little noise); the
// published example's link agrees with a calculation made apart from the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

TEST(Examples, EachRunsEndToEnd) {
    struct Case {
        const char* name;
        const char* outputFile;
    };
    const Case cases[] = {{"2pl", "from_items_on_to.dat"},
                          {"3pl-normal", "from_items_on_to.dat"},
                          {"graded", "from_items_on_to.dat"},
                          {"nominal", "from_items_on_to.dat"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CCLINK_EXAMPLES) / c.name)) {
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        }
        ProcessResult result = RunProgramBinary(dir.path(), dir.Read("answers.txt"));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.errors, "");
        EXPECT_TRUE(dir.Exists(c.outputFile));

        const std::string listing = dir.Read("KOV.LIS");
        // The coefficients line: (' A= ',F10.4,'  K=  ',F10.4).
        const std::size_t at = listing.find("\r\n A= ");
        ASSERT_NE(at, std::string::npos);
        const std::string line = listing.substr(at + 2, 4 + 10 + 6 + 10);
        ASSERT_EQ(line.substr(14, 6), "  K=  ");
        EXPECT_NEAR(std::stof(line.substr(4, 10)), 1.15f, 0.05f);
        EXPECT_NEAR(std::stof(line.substr(20, 10)), 0.35f, 0.05f);
        EXPECT_NE(listing.find("     PROGRAM DATED 14 JULY 1995\r\n"), std::string::npos);
    }
}

TEST(Examples, TwoParameterExampleTransformsEveryAbility) {
    ScratchDirectory dir;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CCLINK_EXAMPLES) / "2pl")) {
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    ProcessResult result = RunProgramBinary(dir.path(), dir.Read("answers.txt"));
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(testsupport::SplitRecords(dir.Read("thetas_on_to.dat")).size(), 40u);
}

TEST(Examples, KolenBrennanLinkAgreesWithAnIndependentCalculation) {
    // The four methods computed apart from the program from the published
    // parameters (D = 1.7, 41 points evenly over [-4, 4] with weight 1): the
    // moments of the anchors' a and b, and each criterion minimised by a simplex.
    ScratchDirectory dir;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CCLINK_EXAMPLES) / "kb-link")) {
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json methods = nlohmann::json::parse(dir.Read("link.json"))["methods"];
    const struct {
        const char* method;
        double A, K;
    } expected[] = {{"MM", 1.2172657185471505, -0.5571557360705561},
                    {"MS", 1.1688910022792698, -0.5155425957690183},
                    {"HB", 1.0929411863237832, -0.4575138823967158},
                    {"SL", 1.1015607571418715, -0.4765127774757149}};
    for (const auto& e : expected) {
        EXPECT_NEAR(methods[e.method]["A"].get<double>(), e.A, 1e-6) << e.method;
        EXPECT_NEAR(methods[e.method]["K"].get<double>(), e.K, 1e-6) << e.method;
    }
}
