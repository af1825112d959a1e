// The command line of the linking report through the real program: usage
// errors, the check of the report files before the first question, help and
// version, a run with options against the same run without, and the report files
// after early and failure stops.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::MaskEndTime;
using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

const std::string USAGE_TAIL =
    "; usage: cclink [--report FILE] [--json FILE] [--plot FILE] [--help] [--version] < ANSWERS\n"
    "Try 'cclink --help' for more information.\n";

constexpr std::int32_t USAGE_STATUS = 64;
constexpr std::int32_t FAILURE_STATUS = 1;
constexpr std::int32_t EARLY_STOP_STATUS = 2;
constexpr std::int32_t UNCREATABLE_STATUS = 73;

// Every file below directory with its content (directories as "<dir>").
std::map<std::string, std::string> Contents(const std::filesystem::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        const std::string name = std::filesystem::relative(entry.path(), directory).string();
        if (entry.is_directory()) {
            files[name] = "<dir>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

void CopyExample(const std::string& example, const ScratchDirectory& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CCLINK_EXAMPLES) / example)) {
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
}

// The directory as the program names it in messages: the current directory of
// the run, with its links resolved.
std::string RunPath(const ScratchDirectory& dir, const std::string& name) {
    return (std::filesystem::canonical(dir.path()) / name).string();
}

}  // namespace

TEST(LinkReportCommandLine, UsageErrorsAskNothingAndTouchNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string firstLine;   // without the usage tail
    };
    ScratchDirectory dir;
    dir.Write("old.txt", "an older report\n");
    ASSERT_EQ(link((dir / "old.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    std::filesystem::create_directory(dir / "sub");
    const std::string listingByPath = (std::filesystem::canonical(dir.path()) / "KOV.LIS").string();
    const std::vector<Case> cases = {
        {"unknown option", {"--frob"}, "cclink: unknown option '--frob'"},
        {"unknown short option", {"-r", "a.txt"}, "cclink: unknown option '-r'"},
        {"unknown option with a value", {"--reports=a.txt"}, "cclink: unknown option '--reports'"},
        {"file name missing at the end", {"--report"}, "cclink: option '--report' needs a file name"},
        {"option in place of the file name", {"--json", "--report", "a.txt"}, "cclink: option '--json' needs a file name"},
        {"empty file name after =", {"--plot="}, "cclink: option '--plot' needs a file name"},
        {"option given twice", {"--report", "a.txt", "--report", "b.txt"}, "cclink: option '--report' is given twice"},
        {"one file spelled two ways", {"--report", "a.txt", "--json", "./sub/../a.txt"},
         "cclink: options '--report' and '--json' name one file"},
        {"one file by two hard links", {"--json=old.txt", "--plot", "hard.txt"},
         "cclink: options '--json' and '--plot' name one file"},
        {"the listing", {"--report", "KOV.LIS"}, "cclink: option '--report' names the listing KOV.LIS"},
        {"the listing spelled otherwise", {"--plot", "sub/../KOV.LIS"}, "cclink: option '--plot' names the listing KOV.LIS"},
        {"the listing by full path", {"--json", listingByPath}, "cclink: option '--json' names the listing KOV.LIS"},
        {"picture without its file name", {"--report", "a.txt", "--plot"}, "cclink: option '--plot' needs a file name"},
        {"option in place of the picture's name", {"--plot", "--json", "a.json"},
         "cclink: option '--plot' needs a file name"},
        {"picture asked twice", {"--plot", "a.svg", "--plot=b.svg"}, "cclink: option '--plot' is given twice"},
        {"picture and report in one file", {"--report", "a.txt", "--plot", "./a.txt"},
         "cclink: options '--report' and '--plot' name one file"},
        {"misspelt picture option", {"--plots", "a.svg"}, "cclink: unknown option '--plots'"},
        {"stray argument", {"--report", "a.txt", "answers.txt"}, "cclink: unexpected argument 'answers.txt'"},
        {"lone dash", {"-"}, "cclink: unexpected argument '-'"},
    };
    const auto before = Contents(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = RunProgramBinary(dir.path(), "TITLE\n", c.arguments);
        EXPECT_EQ(result.exitStatus, USAGE_STATUS);
        EXPECT_EQ(result.errors, c.firstLine + USAGE_TAIL);
        EXPECT_EQ(result.screen, "");
        EXPECT_EQ(Contents(dir.path()), before);
    }
}

TEST(LinkReportCommandLine, HelpAndVersionGoToStandardOutput) {
    ScratchDirectory dir;
    ProcessResult version = RunProgramBinary(dir.path(), "", {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.screen, "cclink " CCLINK_VERSION "\n");
    EXPECT_EQ(version.errors, "");

    ProcessResult help = RunProgramBinary(dir.path(), "", {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.errors, "");
    for (const char* part : {"Usage: cclink [--report FILE]", "--json FILE", "--plot FILE", "--version",
                             "standard input", "\n  0 ", "\n  1 ", "\n  2 ", "\n  64 ", "\n  73 "}) {
        EXPECT_NE(help.screen.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A report file that cannot be a report is a usage error; one that cannot be
// created ends the program with status 73. Both before the first question.
TEST(LinkReportCommandLine, RefusedReportFileStopsBeforeTheFirstQuestion) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::int32_t status;
        std::string errors;
    };
    ScratchDirectory dir;
    CopyExample("2pl", dir);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::create_directory(dir / "missing-parent");
    dir.Write("plain-file", "not a directory\n");
    std::vector<Case> cases = {
        {"missing directory", {"--report", "missing/r.txt"}, UNCREATABLE_STATUS,
         "cclink: cannot write the report " + RunPath(dir, "missing/r.txt") + ": the directory " +
             RunPath(dir, "missing") + " does not exist\n"},
        {"missing directory two deep", {"--json", "missing-parent/a/b.json"}, UNCREATABLE_STATUS,
         "cclink: cannot write the report " + RunPath(dir, "missing-parent/a/b.json") + ": the directory " +
             RunPath(dir, "missing-parent/a") + " does not exist\n"},
        {"a file as the directory", {"--plot", "plain-file/r.svg"}, UNCREATABLE_STATUS,
         "cclink: cannot write the report " + RunPath(dir, "plain-file/r.svg") + ": the directory " +
             RunPath(dir, "plain-file") + " does not exist\n"},
        {"a directory as the file", {"--json", "r.json", "--plot", "sub"}, USAGE_STATUS,
         "cclink: option '--plot' names a directory" + USAGE_TAIL},
        {"the current directory", {"--report", "."}, USAGE_STATUS,
         "cclink: option '--report' names a directory" + USAGE_TAIL},
    };
    // The superuser may write into a directory without write permission.
    const bool superuser = geteuid() == 0;
    if (!superuser) {
        chmod((dir / "locked").c_str(), 0555);
        cases.push_back({"read-only directory", {"--json", "locked/r.json"}, UNCREATABLE_STATUS,
                         "cclink: cannot write the report " + RunPath(dir, "locked/r.json") + ": permission denied\n"});
    }
    const auto before = Contents(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = RunProgramBinary(dir.path(), dir.Read("answers.txt"), c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.screen, "");
        EXPECT_EQ(Contents(dir.path()), before);
    }
    if (superuser) GTEST_SKIP() << "the read-only directory case needs a user without the superuser's rights";
}

// Options change nothing the run writes: console, standard error, status, the
// listing (but for its time line) and every output file.
TEST(LinkReportCommandLine, RunWithReportOptionsWritesWhatTheRunWithoutThemWrites) {
    ScratchDirectory plain;
    ScratchDirectory reported;
    CopyExample("2pl", plain);
    CopyExample("2pl", reported);
    std::filesystem::create_directory(reported / "reports");
    ProcessResult without = RunProgramBinary(plain.path(), plain.Read("answers.txt"));
    ProcessResult with = RunProgramBinary(reported.path(), reported.Read("answers.txt"),
                                          {"--report", "reports/link.txt", "--json=reports/link.json", "--plot",
                                           "reports/link.svg"});
    ASSERT_EQ(without.exitStatus, 0);
    EXPECT_EQ(with.exitStatus, 0);
    EXPECT_EQ(with.screen, without.screen);
    EXPECT_EQ(with.errors, without.errors);

    auto plainFiles = Contents(plain.path());
    auto reportedFiles = Contents(reported.path());
    for (auto* files : {&plainFiles, &reportedFiles}) (*files)["KOV.LIS"] = MaskEndTime((*files)["KOV.LIS"]);
    for (const char* name : {"reports", "reports/link.txt", "reports/link.json", "reports/link.svg"}) {
        ASSERT_EQ(reportedFiles.count(name), 1u) << name;
        reportedFiles.erase(name);
    }
    EXPECT_EQ(reportedFiles, plainFiles);
    // Nothing is left beside the report files.
    EXPECT_EQ(Contents(reported / "reports").size(), 3u);
}

TEST(LinkReportCommandLine, JsonReadsBackWithItsKeys) {
    struct Case {
        const char* example;
        const char* model;
        const char* method;
    };
    const Case cases[] = {
        {"2pl", "2PL", "SL"}, {"3pl-normal", "3PL", "SL"}, {"graded", "GRM", "SL"}, {"nominal", "NRM", "HB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        ScratchDirectory dir;
        CopyExample(c.example, dir);
        ProcessResult result = RunProgramBinary(dir.path(), dir.Read("answers.txt"), {"--json", "link.json"});
        ASSERT_EQ(result.exitStatus, 0);
        const nlohmann::json report = nlohmann::json::parse(dir.Read("link.json"));

        auto expectKeys = [](const nlohmann::json& object, std::vector<std::string> keys) {
            std::vector<std::string> actual;
            for (const auto& item : object.items()) actual.push_back(item.key());
            std::sort(actual.begin(), actual.end());
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(actual, keys);
        };
        expectKeys(report, {"program", "title", "summary", "setting", "anchors", "result", "refined", "methods",
                            "jackknife", "stability", "drift"});
        EXPECT_EQ(nlohmann::ordered_json::parse(dir.Read("link.json")).begin().key(), "program");
        expectKeys(report["program"], {"name", "version"});
        expectKeys(report["summary"],
                   {"method", "A", "K", "seA", "seK", "identified", "runMinusA", "runMinusK", "warnings"});
        expectKeys(report["setting"], {"model", "modelWords", "mixedModels", "points", "grid", "weights",
                                       "criterionMethod", "criterion", "analysisCriterion", "direction", "symmetric",
                                       "fromMetric", "toMetric", "rules", "constants"});
        expectKeys(report["result"],
                   {"A", "K", "criterion", "iterations", "startA", "startK", "startCriterion", "ended"});
        expectKeys(report["refined"], {"A", "K", "criterion"});
        expectKeys(report["methods"], {"MM", "MS", "HB", "SL"});
        expectKeys(report["jackknife"], {"method", "n", "seA", "seK", "measures", "statistic"});
        expectKeys(report["stability"], {"starts", "minima", "runIsLowest"});
        // The dialogue's report tests every anchor at 0.05, without purification.
        const auto& drift = report["drift"];
        expectKeys(drift, {"test", "alpha", "purify", "anchors", "rounds", "stoppedAtMinimum"});
        EXPECT_EQ(drift["test"], "studentized");
        EXPECT_EQ(drift["alpha"].get<double>(), 0.05);
        ASSERT_EQ(drift["rounds"].size(), 1u);
        EXPECT_EQ(drift["anchors"], drift["rounds"][0]["anchors"]);
        ASSERT_EQ(drift["anchors"].size(), report["anchors"].size());
        for (std::size_t i = 0; i < drift["anchors"].size(); ++i) {
            // Named as the report's anchors are: a run's by number.
            EXPECT_EQ(drift["anchors"][i]["from"], report["anchors"][i]["from"]);
        }
        for (const auto& anchor : drift["anchors"]) {
            std::vector<std::string> keys = {"from", "to", "model", "toParameters", "carried", "differences",
                                             "testedDifferences", "statistic", "df", "p", "pAdjusted", "flagged"};
            // A nominal anchor says why it is not tested.
            if (std::string(c.model) == "NRM") keys.push_back("whyNot");
            expectKeys(anchor, keys);
            expectKeys(anchor["p"], {"location", "logA"});
        }
        ASSERT_FALSE(report["anchors"].empty());
        for (const auto& anchor : report["anchors"]) {
            expectKeys(anchor, {"from", "to", "fromModel", "toModel", "fromParameters", "toParameters", "flags",
                                "leaveOutA", "leaveOutK", "changeA", "changeK", "statisticA", "statisticK",
                                "share"});
            EXPECT_GE(anchor["from"].get<int>(), 1);
            EXPECT_GE(anchor["to"].get<int>(), 1);
            EXPECT_TRUE(anchor["fromParameters"].contains("a"));
        }

        EXPECT_EQ(report["program"]["version"], CCLINK_VERSION);
        EXPECT_EQ(report["setting"]["model"], c.model);
        EXPECT_EQ(report["summary"]["method"], c.method);
        EXPECT_EQ(report["summary"]["A"], report["refined"]["A"]);
        EXPECT_EQ(report["setting"]["constants"]["normalOgiveFactor"].get<double>(), 1.702);
        const auto& grid = report["setting"]["grid"];
        EXPECT_EQ(report["setting"]["points"].get<std::size_t>(), grid.size());
        EXPECT_EQ(grid.front().get<double>(), -4.0);
        EXPECT_EQ(report["setting"]["weights"], nlohmann::json(std::vector<double>(grid.size(), 1.0)));

        // The result is the run's: its A within the rounding of the listing's F10.4.
        const std::string listing = dir.Read("KOV.LIS");
        const std::size_t at = listing.find("\r\n A= ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(report["result"]["A"].get<double>(), std::stod(listing.substr(at + 6, 10)), 0.5e-4);
        EXPECT_EQ(report["result"]["ended"], "converged");
    }
}

// The methods of every example hold finite numbers or say why not, and the
// criterion that carries the result is the refined minimum of the run's
// criterion, close to the run's result; the report opens with what to use.
TEST(LinkReportCommandLine, ReportOfEachExampleHoldsTheMethodsAndTheJackknife) {
    for (const char* example : {"2pl", "3pl-normal", "graded", "nominal"}) {
        SCOPED_TRACE(example);
        ScratchDirectory dir;
        CopyExample(example, dir);
        ProcessResult result =
            RunProgramBinary(dir.path(), dir.Read("answers.txt"), {"--json", "link.json", "--report", "link.txt"});
        ASSERT_EQ(result.exitStatus, 0);
        const nlohmann::json report = nlohmann::json::parse(dir.Read("link.json"));
        const bool nominal = std::string(example) == "nominal";
        const auto& methods = report["methods"];
        for (const auto& [key, method] : methods.items()) {
            SCOPED_TRACE(key);
            if (nominal && key != "HB") {
                EXPECT_TRUE(method["whyNot"].is_string());
                continue;
            }
            EXPECT_TRUE(method["A"].is_number_float());
            EXPECT_TRUE(method["K"].is_number_float());
        }
        const double refinedA = report["refined"]["A"].get<double>();
        const double refinedK = report["refined"]["K"].get<double>();
        EXPECT_EQ(methods[nominal ? "HB" : "SL"]["A"].get<double>(), refinedA);
        EXPECT_NEAR(report["result"]["A"].get<double>(), refinedA, 0.01);
        EXPECT_NEAR(report["result"]["K"].get<double>(), refinedK, 0.01);
        // The run's own value is summed in single precision, a few parts in 10^4
        // from the same criterion in double; the refined minimum is not above it
        // beyond that.
        EXPECT_LE(report["refined"]["criterion"].get<double>(), report["result"]["criterion"].get<double>() * 1.001);
        EXPECT_TRUE(report["jackknife"]["seA"].is_number_float());
        EXPECT_GT(report["jackknife"]["seA"].get<double>(), 0.0);
        for (const auto& anchor : report["anchors"]) EXPECT_TRUE(anchor["leaveOutA"].is_number_float());
        EXPECT_FALSE(report["stability"]["minima"].empty());

        const std::string text = dir.Read("link.txt");
        std::size_t last = 0;
        for (const char* heading : {"Summary: what to use", "1. Setting", "2. Anchor parameters", "3. Result",
                                    "4. Four methods", "5. Linking error", "6. A check for other minima"}) {
            const std::size_t at = text.find(heading);
            EXPECT_NE(at, std::string::npos) << heading;
            EXPECT_GT(at, last) << heading;
            last = at;
        }
        EXPECT_EQ(text.find("NaN"), std::string::npos);
    }
}

// After an early stop or a failure stop no report file is written, and an older
// one is left as it was.
TEST(LinkReportCommandLine, StoppedRunLeavesOlderReportsUntouched) {
    struct Case {
        const char* name;
        std::int32_t status;
    };
    for (const Case& c : {Case{"early stop: anchor lists of unequal length", EARLY_STOP_STATUS},
                          Case{"failure stop: the FROM item file is missing", FAILURE_STATUS}}) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        CopyExample("2pl", dir);
        std::string answers = dir.Read("answers.txt");
        if (c.status == EARLY_STOP_STATUS) {
            answers.replace(answers.rfind("5-16:"), 5, "5-15:");
        } else {
            std::filesystem::remove(dir / "from_items.dat");
        }
        dir.Write("link.txt", "an older report\n");
        dir.Write("link.svg", "<svg>an older picture</svg>\n");
        ProcessResult result =
            RunProgramBinary(dir.path(), answers, {"--report", "link.txt", "--json", "link.json", "--plot", "link.svg"});
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(dir.Read("link.txt"), "an older report\n");
        EXPECT_EQ(dir.Read("link.svg"), "<svg>an older picture</svg>\n");
        EXPECT_FALSE(dir.Exists("link.json"));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}
