// The equating of a link file through the real program: the mixed example's
// conversion table, report section, JSON key and picture panel, and the bad
// requests refused before any output is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

const std::filesystem::path MIXED = std::filesystem::path(CCLINK_EXAMPLES) / "mixed";
const std::vector<std::string> OUTPUTS = {"conversion.csv", "equating.txt", "equating.json", "equating.svg"};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The example's tables and its link file, with replaced (up to until, when given)
// replaced by with in the link file.
void CopyExample(const ScratchDirectory& dir, const std::string& replaced = "", const std::string& with = "",
                 const std::string& until = "") {
    dir.Write("form_x.csv", ReadFile(MIXED / "form_x.csv"));
    dir.Write("form_y.csv", ReadFile(MIXED / "form_y.csv"));
    std::string link = ReadFile(MIXED / "equating.toml");
    if (!replaced.empty()) {
        const std::size_t at = link.find(replaced);
        const std::size_t end = until.empty() ? at + replaced.size() : link.find(until, at);
        EXPECT_TRUE(at != std::string::npos && end != std::string::npos) << replaced;
        if (at != std::string::npos && end != std::string::npos) link.replace(at, end - at, with);
    }
    dir.Write("equating.toml", link);
}

ProcessResult RunLink(const ScratchDirectory& dir) { return RunProgramBinary(dir.path(), "", {"link", "equating.toml"}); }

std::vector<std::vector<std::string>> CsvCells(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) rows.back().push_back(cell);
        if (!line.empty() && line.back() == ',') rows.back().push_back("");
    }
    return rows;
}

TEST(LinkEquating, MixedExampleWritesTheConversionAndEveryReportPart) {
    ScratchDirectory dir;
    CopyExample(dir);
    const ProcessResult result = RunLink(dir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;

    // Form X: ten dichotomous items, three graded with 4 categories, two
    // partial-credit with 3: scores 0 ... 10 + 9 + 4 = 23. Its asymptotes sum to
    // 1.664, form Y's to 1.48, so scores 0 and 1 go by the linear rule and 1 onto
    // 1.48 / 1.664; score 23 onto form Y's maximum 8 + 3 + 3 + 2 + 2 + 1 + 3 = 22.
    const auto rows = CsvCells(dir.Read("conversion.csv"));
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"score", "theta", "trueScore", "trueScoreRule", "observedScore",
                                                 "fromProbability"}));
    EXPECT_EQ(rows[1][3], "linear");
    EXPECT_EQ(rows[2][3], "linear");
    EXPECT_DOUBLE_EQ(std::stod(rows[2][2]), 1.48 / 1.664);
    EXPECT_EQ(rows[24][0], "23");
    EXPECT_EQ(rows[24][1], "");
    EXPECT_EQ(rows[24][2], "22");
    EXPECT_EQ(rows[24][3], "maximum");

    // The table and the JSON hold the same doubles; equivalents rise with the score.
    const nlohmann::json json = nlohmann::json::parse(dir.Read("equating.json"));
    const nlohmann::json& equating = json.at("equating");
    ASSERT_EQ(equating.at("conversion").size(), 24u);
    double sum = 0.0;
    for (std::size_t x = 0; x < 24; ++x) {
        SCOPED_TRACE("score " + std::to_string(x));
        const double observed = std::stod(rows[x + 1][4]);
        const nlohmann::json& row = equating["conversion"][x];
        EXPECT_EQ(row["score"].get<std::size_t>(), x);
        EXPECT_EQ(row["observedScore"].get<double>(), observed);
        EXPECT_EQ(row["trueScore"].get<double>(), std::stod(rows[x + 1][2]));
        EXPECT_EQ(row["trueScoreRule"], rows[x + 1][3]);
        EXPECT_EQ(equating["from"]["distribution"][x].get<double>(), std::stod(rows[x + 1][5]));
        sum += std::stod(rows[x + 1][5]);
        if (x > 0) {
            EXPECT_GT(observed, std::stod(rows[x][4]));
            EXPECT_GT(std::stod(rows[x + 1][2]), std::stod(rows[x][2]));
        }
        // A row without a theta has no theta key.
        EXPECT_EQ(row.contains("theta"), !rows[x + 1][1].empty());
        if (row.contains("theta")) {
            EXPECT_EQ(row["theta"].get<double>(), std::stod(rows[x + 1][1]));
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(equating["to"]["distribution"].size(), 23u);

    const std::string report = dir.Read("equating.txt");
    EXPECT_NE(report.find("\n8. Equating: FROM raw scores on the TO raw-score scale\n"), std::string::npos);
    const std::string svg = dir.Read("equating.svg");
    EXPECT_NE(svg.find("<g class=\"equating\">"), std::string::npos);
    EXPECT_NE(svg.find("5. Equating: the TO equivalent of each FROM raw score"), std::string::npos);
}

TEST(LinkEquating, BadRequestsAreRefusedBeforeAnyOutput) {
    struct Case {
        const char* name;
        const char* replaced;
        const char* with;
        std::int32_t status;
        const char* errors;
        const char* until = "";
    };
    const char* quadrature = "weights = \"quadrature\"\npoints = 41\nmean = 0.0\nsd = 1.0\n";
    const std::vector<Case> cases = {
        {"w1 outside [0, 1]", "synthetic_weight = 0.5", "synthetic_weight = 1.5", 65,
         "equating.toml:20:20: synthetic_weight must be from 0 to 1"},
        {"a conversion table without [equate]", "[equate]", "", 65,
         "equating.toml:18:12: [output] equating needs an [equate] table", "[output]"},
        {"a missing weights file", quadrature, "weights = \"none.csv\"\n", 66, "cannot open "},
        {"a weights file without its columns", quadrature, "weights = \"form_y.csv\"\n", 65,
         "form_y.csv:1:1: the header has no column theta"},
        {"a conversion table over an input", "equating = \"conversion.csv\"", "equating = \"form_x.csv\"", 65,
         "[output] equating names the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        CopyExample(dir, c.replaced, c.with, c.until);
        const ProcessResult result = RunLink(dir);
        EXPECT_EQ(result.exitStatus, c.status) << result.errors;
        EXPECT_NE(result.errors.find(c.errors), std::string::npos) << result.errors;
        for (const std::string& output : OUTPUTS) EXPECT_FALSE(dir.Exists(output)) << output;
    }
}

TEST(LinkEquating, NumbersBeyondDoublePrecisionAreRefusedAtTheirPlace) {
    // Each case edits one file of the example: a density that overflows or sums
    // that overflow, and a parameter that the link's A = 1.154 carries past the
    // largest double.
    struct Case {
        const char* name;
        const char* file;
        const char* replaced;
        const char* with;
        const char* errors;
    };
    const char* quadrature = "weights = \"quadrature\"\npoints = 41\nmean = 0.0\nsd = 1.0\n";
    const std::vector<Case> cases = {
        {"a TO population's sd of 1e-310", "equating.toml", "sd = 1.0", "sd = 1e-310",
         "equating.toml:27:6: the normal weights of [equate.to_population] sum to inf, beyond double precision"},
        {"the link's normal weights of sd 1e-310", "equating.toml", "weights = \"quadrature\"",
         "weights = \"normal\"\nsd = 1e-310", "equating.toml:15:6: the normal weights sum to inf"},
        {"a weights file whose weights underflow", "equating.toml", quadrature, "weights = \"w.csv\"\n",
         "w.csv:1:2: the weights sum to 3e-310, below the smallest normal double"},
        {"a normal range wider than the largest double", "equating.toml", quadrature,
         "weights = \"normal\"\nrange = [-1.7e308, 1.7e308]\n",
         "equating.toml:31:9: the points of [equate.from_population] go beyond the largest double"},
        {"a FROM population point carried past the largest double", "equating.toml", quadrature,
         "weights = \"far.csv\"\n",
         "equating.toml:29:1: the FROM population's point 1.7e+308 carried onto the TO scale by A = 1.154"},
        {"a b carried past the largest double", "form_x.csv", "X01,3PL,1.3,-0.4,", "X01,3PL,1.3,1.7e308,",
         "form_x.csv:2:4: item X01: b carried onto the TO scale by A = 1.154"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        CopyExample(dir);
        dir.Write("w.csv", "theta,weight\n-1,1e-310\n0,1e-310\n1,1e-310\n");
        dir.Write("far.csv", "theta,weight\n0,1\n1.7e308,1\n");
        std::string text = dir.Read(c.file);
        const std::size_t at = text.find(c.replaced);
        ASSERT_NE(at, std::string::npos);
        dir.Write(c.file, text.replace(at, std::string(c.replaced).size(), c.with));
        const ProcessResult result = RunLink(dir);
        EXPECT_EQ(result.exitStatus, 65) << result.errors;
        EXPECT_NE(result.errors.find(c.errors), std::string::npos) << result.errors;
        for (const std::string& output : OUTPUTS) EXPECT_FALSE(dir.Exists(output)) << output;
    }
}

TEST(LinkEquating, TOScoresAsFROMScoresInEveryOutput) {
    // Form Y's scores 0 ... 22 as form X scores: its asymptotes sum to 1.48, form X's
    // to 1.664, so score 1 goes by the linear rule onto 1.664 / 1.48 and 22 onto 23.
    ScratchDirectory dir;
    CopyExample(dir, "[equate]\n", "[equate]\ndirection = \"to_from\"\n");
    const ProcessResult result = RunLink(dir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const auto rows = CsvCells(dir.Read("conversion.csv"));
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0].back(), "toProbability");
    EXPECT_EQ(rows[2][3], "linear");
    EXPECT_DOUBLE_EQ(std::stod(rows[2][2]), 1.664 / 1.48);
    EXPECT_EQ(rows[23][2], "23");
    EXPECT_EQ(rows[23][3], "maximum");
    const nlohmann::json json = nlohmann::json::parse(dir.Read("equating.json"));
    EXPECT_EQ(json["equating"]["direction"], "to_from");
    EXPECT_EQ(json["equating"]["conversion"].size(), 23u);
    EXPECT_EQ(json["equating"]["conversion"][5]["toProbability"].get<double>(), std::stod(rows[6][5]));
    EXPECT_NE(dir.Read("equating.txt").find("\n8. Equating: TO raw scores on the FROM raw-score scale\n"),
              std::string::npos);
    EXPECT_NE(dir.Read("equating.svg").find("5. Equating: the FROM equivalent of each TO raw score"),
              std::string::npos);
}

TEST(LinkEquating, TwoIdenticalTestsEquateToTheIdentity) {
    // Form Y against itself: every item an anchor on both sides, the link the
    // identity, and every FROM score its own equivalent by both equatings.
    ScratchDirectory dir;
    CopyExample(dir, "items = \"form_x.csv\"", "items = \"form_y.csv\"");
    const ProcessResult result = RunLink(dir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::vector<std::vector<std::string>> rows = CsvCells(ReadFile(dir.path() / "conversion.csv"));
    ASSERT_EQ(rows.size(), 24u);   // the header and scores 0 ... 22
    for (std::size_t x = 1; x < rows.size(); ++x) {
        SCOPED_TRACE(rows[x][0]);
        const double score = static_cast<double>(x - 1);
        EXPECT_NEAR(std::stod(rows[x][2]), score, 1e-6);
        EXPECT_NEAR(std::stod(rows[x][4]), score, 1e-6);
    }
}

}  // namespace
