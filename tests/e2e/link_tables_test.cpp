// Item tables as calibration programs write them, through the real program:
// one set of items in the IRT layout, in mirt's slope-intercept layout as R's
// write.csv and write.csv2 write it, gives one link and carries its items back
// in each table's own layout; anchors excluded or matched without regard to
// case, and abilities carried onto the TO scale.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cells of each line of a carried table (no cell of these tables is quoted).
std::vector<std::vector<std::string>> Cells(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> row;
        std::string cell;
        std::istringstream cells(line);
        while (std::getline(cells, cell, separator)) row.push_back(cell);
        if (!line.empty() && line.back() == separator) row.push_back("");
        rows.push_back(row);
    }
    return rows;
}

double Number(std::string cell) {
    for (char& c : cell) c = c == ',' ? '.' : c;
    return std::stod(cell);
}

const char* const TO_TABLE =
    "item,model,a,b,c,b1,b2,b3,a1,a2,a3,c1,c2,c3\n"
    "F1,2PL,0.92,-0.2,,,,,,,,,,\n"
    "F2,3PL,0.74,0.68,0.2,,,,,,,,,\n"
    "F3,GRM,1.1,,,-0.92,0.55,1.6,,,,,,\n"
    "F4,GPCM,0.66,,,-0.31,1.0,,,,,,,\n"
    "F5,NRM,,,,,,,-0.76,0.09,0.66,0.52,0.18,-0.7\n"
    "F6,2PL,1.26,1.4,,,,,,,,,,\n";

// The FROM items in the IRT layout ...
const char* const FROM_IRT =
    "item,model,a,b,c,b1,b2,b3,a1,a2,a3,c1,c2,c3\n"
    "F1,2PL,1.1,-0.4,,,,,,,,,,\n"
    "F2,3PL,0.9,0.3,0.2,,,,,,,,,\n"
    "F3,GRM,1.3,,,-1,0.2,1.1,,,,,,\n"
    "F4,GPCM,0.8,,,-0.5,0.6,,,,,,,\n"
    "F5,NRM,,,,,,,-0.9,0.1,0.8,0.3,0.2,-0.5\n"
    "F6,2PL,1.5,0.9,,,,,,,,,,\n";

// ... and the same items as mirt's coef(..., simplify = TRUE)$items written by
// write.csv: row names under an empty header cell, no model column, g = 0 and
// u = 1 on 2PL rows, d = -a b, graded d_k = -a b_k, partial credit d_k = -a
// (b_1 + ... + b_k) with ak_k = k, nominal a1 ak_k = a_k and d_k = c_(k+1).
const char* const FROM_SLOPE_INTERCEPT =
    "\"\",\"a1\",\"d\",\"g\",\"u\",\"d1\",\"d2\",\"d3\",\"ak0\",\"ak1\",\"ak2\",\"d0\"\n"
    "\"F1\",1.1,0.44,0,1,NA,NA,NA,NA,NA,NA,NA\n"
    "\"F2\",0.9,-0.27,0.2,1,NA,NA,NA,NA,NA,NA,NA\n"
    "\"F3\",1.3,NA,NA,NA,1.3,-0.26,-1.43,NA,NA,NA,NA\n"
    "\"F4\",0.8,NA,NA,NA,0.4,-0.08,NA,0,1,2,0\n"
    "\"F5\",0.5,NA,NA,NA,0.2,-0.5,NA,-1.8,0.2,1.6,0.3\n"
    "\"F6\",1.5,-1.35,0,1,NA,NA,NA,NA,NA,NA,NA\n";

// write.csv2: semicolons and decimal commas.
std::string AsWriteCsv2(std::string text) {
    for (char& c : text) c = c == ',' ? ';' : c == '.' ? ',' : c;
    return text;
}

nlohmann::json Link(ScratchDirectory& dir, const std::string& fromTable, const std::string& fromKeys) {
    dir.Write("to.csv", TO_TABLE);
    dir.Write("from.csv", fromTable);
    dir.Write("link.toml", "[from]\nitems = \"from.csv\"\n" + fromKeys + "[to]\nitems = \"to.csv\"\n"
                           "[output]\nitems = \"out.csv\"\njson = \"link.json\"\n");
    const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    return nlohmann::json::parse(ReadFile(dir / "link.json"));
}

}  // namespace

TEST(LinkTables, BothLayoutsAndBothSeparatorsGiveOneLinkAndKeepTheirLayout) {
    ScratchDirectory irt, slopeIntercept, csv2;
    const nlohmann::json base = Link(irt, FROM_IRT, "");
    const nlohmann::json si = Link(slopeIntercept, FROM_SLOPE_INTERCEPT, "parameters = \"slope-intercept\"\n");
    const nlohmann::json semicolons = Link(csv2, AsWriteCsv2(FROM_SLOPE_INTERCEPT),
                                           "parameters = \"slope-intercept\"\nseparator = \";\"\ndecimal = \",\"\n");
    for (const char* method : {"MM", "MS", "HB", "SL"}) {
        for (const char* coefficient : {"A", "K"}) {
            SCOPED_TRACE(std::string(method) + " " + coefficient);
            const double expected = base["methods"][method][coefficient].get<double>();
            for (const nlohmann::json* other : {&si, &semicolons}) {
                const double value = (*other)["methods"][method][coefficient].get<double>();
                EXPECT_LE(std::fabs(value - expected), 1e-12 * std::fabs(expected));
            }
        }
    }
    // Without a model column each row's model is the one its cells fill.
    const nlohmann::json models = si["setting"]["modelsFromCells"]["from"];
    ASSERT_EQ(models.size(), 6u);
    const char* const expectedModels[] = {"2PL", "3PL", "GRM", "GPCM", "NRM", "2PL"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(models[i]["model"], expectedModels[i]) << i;
    EXPECT_FALSE(base["setting"].contains("modelsFromCells"));

    // The carried slope-intercept table, read back into the IRT layout, is the
    // carried IRT table.
    const auto carried = Cells(ReadFile(irt / "out.csv"), ',');
    for (const auto& [dir, separator] : {std::pair{&slopeIntercept, ','}, std::pair{&csv2, ';'}}) {
        SCOPED_TRACE(std::string("separator ") + separator);
        const auto si = Cells(ReadFile(*dir / "out.csv"), separator);
        ASSERT_EQ(si.size(), 7u);
        EXPECT_EQ(si[0], (std::vector<std::string>{"", "a1", "d", "g", "u", "d1", "d2", "d3", "ak0", "ak1", "ak2", "d0"}));
        auto near = [](double a, double b) { EXPECT_NEAR(a, b, 1e-12 * (1.0 + std::fabs(b))); };
        for (std::size_t row : {1u, 2u, 6u}) {   // dichotomous: a* = a1*, b* = -d* / a1*, g = c unchanged
            near(Number(si[row][1]), Number(carried[row][2]));
            near(-Number(si[row][2]) / Number(si[row][1]), Number(carried[row][3]));
        }
        EXPECT_EQ(si[2][3], "0" + std::string(separator == ',' ? "." : ",") + "2");
        for (std::size_t k = 0; k < 3; ++k) {     // graded: b*_k = -d*_k / a1*
            near(-Number(si[3][5 + k]) / Number(si[3][1]), Number(carried[3][5 + k]));
        }
        for (std::size_t k = 1; k < 3; ++k) {     // partial credit: b*_k = -(d*_k - d*_(k-1)) / a1*
            const double previous = Number(k == 1 ? si[4][11] : si[4][5]);
            near(-(Number(si[4][4 + k]) - previous) / Number(si[4][1]), Number(carried[4][4 + k]));
        }
        const std::size_t d[] = {11, 5, 6};
        for (std::size_t k = 0; k < 3; ++k) {     // nominal: a*_k = a1* ak_k, c*_k = d*_(k-1)
            near(Number(si[5][1]) * Number(si[5][8 + k]), Number(carried[5][8 + k]));
            near(Number(si[5][d[k]]), Number(carried[5][11 + k]));
        }
        EXPECT_EQ(si[1][3] + si[1][4] + si[3][2], "01NA");   // neutral and unused cells as they were
    }
}

TEST(LinkTables, ExcludedAnchorsIdsWithoutRegardToCaseAndAbilitiesEndToEnd) {
    ScratchDirectory dir;
    dir.Write("to.csv", TO_TABLE);
    std::string from = FROM_IRT;
    from.replace(from.find("F3,GRM"), 2, "f3");
    dir.Write("from.csv", from);
    dir.Write("thetas.csv", "id,theta,se\np1,-1.5,0.4\np2,0.25,NA\np3,2,0.3\n");
    dir.Write("link.toml",
              "[from]\nitems = \"from.csv\"\nabilities = \"thetas.csv\"\n[to]\nitems = \"to.csv\"\n"
              "[anchors]\nignore_case = true\nexclude = [[\"F6\", \"drift in the pilot\"], \"F2\"]\n"
              "[output]\njson = \"link.json\"\nreport = \"link.txt\"\nabilities = \"thetas_on_to.csv\"\n");
    const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "link.json"));
    ASSERT_EQ(report["anchors"].size(), 4u);
    EXPECT_EQ(report["anchors"][1]["from"], "f3");
    EXPECT_EQ(report["anchors"][1]["to"], "F3");
    EXPECT_EQ(report["setting"]["excludedAnchors"],
              nlohmann::json::parse(R"([{"id": "F6", "reason": "drift in the pilot"}, {"id": "F2", "reason": ""}])"));
    EXPECT_NE(ReadFile(dir / "link.txt").find("\nExcluded pairs:  F6"), std::string::npos);
    EXPECT_NE(ReadFile(dir / "link.txt").find("F6 (drift in the pilot), F2\n"), std::string::npos);
    // theta* = A theta + K, se* = A se; a missing se stays missing.
    const double A = report["methods"]["SL"]["A"].get<double>();
    const double K = report["methods"]["SL"]["K"].get<double>();
    const auto carried = Cells(ReadFile(dir / "thetas_on_to.csv"), ',');
    ASSERT_EQ(carried.size(), 4u);
    EXPECT_EQ(carried[0], (std::vector<std::string>{"id", "theta", "se"}));
    const double theta[] = {-1.5, 0.25, 2.0};
    const double se[] = {0.4, 0.0, 0.3};
    for (std::size_t r = 1; r < 4; ++r) {
        EXPECT_EQ(carried[r][0], "p" + std::to_string(r));
        EXPECT_NEAR(Number(carried[r][1]), A * theta[r - 1] + K, 1e-15);
        if (r != 2) {
            EXPECT_NEAR(Number(carried[r][2]), A * se[r - 1], 1e-15);
        }
    }
    EXPECT_EQ(carried[2][2], "NA");

    // Without ignore_case the ids that differ by case alone are refused, naming both.
    dir.Write("link.toml", "[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n");
    const ProcessResult refused = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    EXPECT_EQ(refused.exitStatus, 65);
    EXPECT_EQ(refused.errors, "cclink link: to.csv:4:1: id F3 matches f3 of from.csv:4 only without regard to case; "
                              "write the ids alike, or give [anchors] ignore_case = true\n");
}

TEST(LinkTables, AWideHeaderIsReadInTimeLinearInItsCells) {
    // 40,000 columns carried through: each header cell is looked at once.
    ScratchDirectory dir;
    std::string header = "item,model,a,b";
    std::string row = "I1,2PL,1,0";
    for (int c = 0; c < 40000; ++c) {
        header += ",x" + std::to_string(c);
        row += ",";
    }
    std::string extra = "extra_columns = [";
    for (int c = 0; c < 40000; ++c) extra += std::string(c ? ", " : "") + "\"x" + std::to_string(c) + "\"";
    extra += "]\n";
    dir.Write("from.csv", header + "\n" + row + "\nI2,2PL,1.2,0.5" + row.substr(10) + "\n");
    dir.Write("to.csv", "item,model,a,b\nI1,2PL,1.1,0.1\nI2,2PL,1.3,0.6\n");
    dir.Write("link.toml", "[from]\nitems = \"from.csv\"\n" + extra + "[to]\nitems = \"to.csv\"\n[output]\nitems = \"out.csv\"\n");
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(ReadFile(dir / "out.csv").substr(0, header.size()), header);
    // Quadratic work on this header took tens of seconds; linear work a small part of one.
    EXPECT_LT(seconds, 5.0);
}

TEST(LinkTables, ReportPictureAndJsonShowTheTablesAsTheyAre) {
    // Nominal items of twelve categories, alone and beside 2PL items with D = 1.7.
    auto nominal = [](const std::string& id, double shift) {
        std::string row = id + ",NRM,,";
        for (int k = 0; k < 12; ++k) row += "," + std::to_string(-1.1 + 0.2 * k + shift);
        for (int k = 0; k < 12; ++k) row += "," + std::to_string(0.3 - 0.05 * k * k / 6.0 - shift);
        return row + "\n";
    };
    std::string header = "item,model,a,b";
    for (int k = 1; k <= 12; ++k) header += ",a" + std::to_string(k);
    for (int k = 1; k <= 12; ++k) header += ",c" + std::to_string(k);
    const std::string empty(24, ',');
    for (const bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "mixed" : "nominal");
        ScratchDirectory dir;
        std::string from = header + "\n", to = header + "\n";
        for (int i = 1; i <= 4; ++i) {
            from += nominal("N" + std::to_string(i), 0.01 * i);
            to += nominal("N" + std::to_string(i), -0.02 * i);
        }
        if (mixed) {
            from += "P1,2PL,1.2,0.4" + empty + "\nP2,2PL,0.8,-0.3" + empty + "\n";
            to += "P1,2PL,1.1,0.5" + empty + "\nP2,2PL,0.7,-0.2" + empty + "\n";
        }
        dir.Write("from.csv", from);
        dir.Write("to.csv", to);
        dir.Write("link.toml", "[from]\nitems = \"from.csv\"\nD = 1.7\n[to]\nitems = \"to.csv\"\nD = 1.7\n"
                               "[link]\npoints = 201\n[output]\nreport = \"r.txt\"\njson = \"r.json\"\nplot = \"r.svg\"\n");
        const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        std::istringstream report(ReadFile(dir / "r.txt"));
        std::string line;
        std::size_t widest = 0;
        while (std::getline(report, line)) widest = std::max(widest, line.size());
        EXPECT_LE(widest, 100u);
        const std::string svg = ReadFile(dir / "r.svg");
        EXPECT_NE(svg.find(">N2 / N2</text>"), std::string::npos);
        EXPECT_NE(svg.find("class=\"grid-range\""), std::string::npos);
        EXPECT_EQ(svg.find("class=\"grid-point\""), std::string::npos);
        if (!mixed) continue;
        const nlohmann::json json = nlohmann::json::parse(ReadFile(dir / "r.json"));
        const nlohmann::json& p1 = json["anchors"][4]["fromParameters"];
        EXPECT_EQ(p1["a"], 1.2);
        EXPECT_EQ(p1["D"], 1.7);
        EXPECT_EQ(p1["logisticSlope"], 1.7 * 1.2);
        EXPECT_FALSE(json["anchors"][0]["fromParameters"].contains("logisticSlope"));
    }
}
