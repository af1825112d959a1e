// The covariances of the item estimates through the real program: every
// mistake of a covariance file refused at its place with status 65 before any
// output is touched, and a link with them reporting each method's errors from
// the item estimates in the text, the JSON and their words.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

const char* const FROM_TABLE =
    "item,model,a,b,c,b1,b2\n"
    "I1,3PL,1.2,-0.5,0.2,,\n"
    "I2,2PL,0.8,0.4,,,\n"
    "I3,GRM,1.1,,,-0.7,0.6\n"
    "I4,GPCM,0.9,,,-0.2,0.5\n";
const char* const TO_TABLE =
    "item,model,a,b,c,b1,b2\n"
    "I1,3PL,1.1,-0.4,0.2,,\n"
    "I2,2PL,0.7,0.5,,,\n"
    "I3,GRM,1.0,,,-0.6,0.8\n"
    "I4,GPCM,0.8,,,-0.1,0.6\n";
const char* const LINK_FILE =
    "[from]\n"
    "items = \"from.csv\"\n"
    "covariance = \"cov.csv\"\n"
    "[to]\n"
    "items = \"to.csv\"\n"
    "[output]\n"
    "items = \"out.csv\"\n"
    "json = \"link.json\"\n"
    "report = \"link.txt\"\n";

const std::vector<std::string> PARAMETERS = {"I1.a", "I1.b", "I1.c", "I2.a", "I2.b",
                                             "I3.a", "I3.b1", "I3.b2", "I4.a", "I4.b1", "I4.b2"};

std::string Cell(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The variance of parameter i of the default matrix, which is diagonal.
double Variance(std::size_t i) { return 0.01 + 0.001 * static_cast<double>(i); }

// A covariance file as R's write.csv writes a matrix: names, then the
// default diagonal matrix with the cells of edits ({row, column, text}; row 0
// the header, column 0 the names) put in.
struct CellEdit {
    std::size_t row;
    std::size_t column;
    std::string text;
};

std::string CovarianceFile(const std::vector<std::string>& names, const std::vector<CellEdit>& edits,
                           bool dropLastRow = false) {
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"\"\""});
    for (const std::string& name : names) cells[0].push_back("\"" + name + "\"");
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::string> row = {"\"" + names[i] + "\""};
        for (std::size_t j = 0; j < names.size(); ++j) row.push_back(i == j ? Cell(Variance(i)) : "0");
        cells.push_back(row);
    }
    for (const CellEdit& edit : edits) cells[edit.row][edit.column] = edit.text;
    if (dropLastRow) cells.pop_back();
    std::string text;
    for (const auto& row : cells) {
        for (std::size_t c = 0; c < row.size(); ++c) text += (c ? "," : "") + row[c];
        text += "\n";
    }
    return text;
}

ProcessResult RunLink(const ScratchDirectory& dir) { return RunProgramBinary(dir.path(), "", {"link", "link.toml"}); }

TEST(LinkCovariance, MistakesOfACovarianceFileAreRefusedAtTheirPlace) {
    std::vector<std::string> without = PARAMETERS;
    without.erase(without.begin() + 7);   // I3.b2
    std::vector<std::string> twice = PARAMETERS;
    twice[4] = "I2.a";
    std::vector<std::string> notAParameter = PARAMETERS;
    notAParameter[4] = "I2.c";
    std::vector<std::string> unknownItem = PARAMETERS;
    unknownItem[4] = "I9.b";
    std::vector<std::string> noDot = PARAMETERS;
    noDot[4] = "I2b";
    struct Case {
        const char* what;
        std::string file;
        const char* errors;
    };
    // [[0.01, 0.1], [0.1, 0.011]] has eigenvalues 0.0105 -+ sqrt(0.0005^2 + 0.1^2):
    // the smaller -0.0895012499...
    const Case cases[] = {
        {"a row too few", CovarianceFile(PARAMETERS, {}, true),
         "cov.csv:11:1: the matrix is not square: the header names 11 parameters and there are 10 rows (one row per "
         "parameter, in the header's order)"},
        {"a row one cell short", CovarianceFile(PARAMETERS, {}).replace(CovarianceFile(PARAMETERS, {}).rfind(",0"), 2, ""),
         "cov.csv:12:11: the row has 11 cells and the header 12: the matrix is not square"},
        {"rows in another order", CovarianceFile(PARAMETERS, {{2, 0, "\"I1.c\""}, {3, 0, "\"I1.b\""}}),
         "cov.csv:3:1: the row is named 'I1.c' where the header's column 3 is 'I1.b': the rows name the parameters in "
         "the header's order"},
        {"not symmetric", CovarianceFile(PARAMETERS, {{1, 2, "0.001"}}),
         "cov.csv:3:2: the matrix is not symmetric: the covariance of I1.b and I1.a is 0 here and 0.001 at line 2, "
         "column 3"},
        {"a negative variance", CovarianceFile(PARAMETERS, {{4, 4, "-0.013"}}),
         "cov.csv:5:5: the variance of I2.a is -0.013: a variance is at least 0"},
        {"an empty cell", CovarianceFile(PARAMETERS, {{2, 5, "NA"}}),
         "cov.csv:3:6: the covariance of I1.b and I2.b is empty: every cell of the matrix is a number"},
        {"a cell that is no number", CovarianceFile(PARAMETERS, {{2, 5, "x"}}),
         "cov.csv:3:6: cell I2.b holds 'x', which is not a finite number"},
        {"not positive semi-definite", CovarianceFile(PARAMETERS, {{1, 2, "0.1"}, {2, 1, "0.1"}}),
         "cov.csv:1:1: the matrix is not positive semi-definite: its most negative eigenvalue is -0.08950124999..."},
        {"a parameter the item does not have", CovarianceFile(notAParameter, {}),
         "cov.csv:1:6: 'I2.c': item I2 is a 2PL item of from.csv, whose estimated parameters are a, b"},
        {"an item that is not in the table", CovarianceFile(unknownItem, {}),
         "cov.csv:1:6: 'I9.b' names item I9, which is not in from.csv"},
        {"a name without its parameter", CovarianceFile(noDot, {}),
         "cov.csv:1:6: 'I2b' is not a parameter name: each is ITEM.PARAM (as I01.a), ITEM an id of from.csv and PARAM "
         "one of its parameters"},
        {"a name given twice", CovarianceFile(twice, {}), "cov.csv:1:6: 'I2.a' is named twice in the header (also column 5)"},
        {"an anchor's parameter left out", CovarianceFile(without, {}),
         "cov.csv:1:1: anchor I3 has no I3.b2: every estimated parameter of an anchor is in the matrix (only one held "
         "fixed in the calibration is left out)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory dir;
        dir.Write("from.csv", FROM_TABLE);
        dir.Write("to.csv", TO_TABLE);
        dir.Write("link.toml", LINK_FILE);
        dir.Write("cov.csv", c.file);
        const ProcessResult result = RunLink(dir);
        EXPECT_EQ(result.exitStatus, 65);
        std::string expected = std::string("cclink link: ") + c.errors;
        if (expected.ends_with("...")) {
            expected.resize(expected.size() - 3);
            EXPECT_EQ(result.errors.substr(0, expected.size()), expected) << result.errors;
        } else {
            EXPECT_EQ(result.errors, expected + "\n");
        }
        EXPECT_EQ(result.screen, "");
        EXPECT_FALSE(dir.Exists("out.csv"));
        EXPECT_FALSE(dir.Exists("link.json"));
    }
    ScratchDirectory dir;
    dir.Write("from.csv", FROM_TABLE);
    dir.Write("to.csv", TO_TABLE);
    dir.Write("link.toml", LINK_FILE);
    const ProcessResult missing = RunLink(dir);
    EXPECT_EQ(missing.exitStatus, 66);
    EXPECT_NE(missing.errors.find("cannot open"), std::string::npos) << missing.errors;
    EXPECT_FALSE(dir.Exists("out.csv"));
}

// A FROM covariance with variances alone and none for the TO test: mean/mean's
// A = sum a_FROM / sum a_TO has SE(A) = sqrt(sum var(a_FROM)) / sum a_TO (D
// cancels). A lower asymptote of 0 may be left out (held fixed), and a file
// of zeros gives errors of exactly 0.
TEST(LinkCovariance, LinkReportsItsErrorsFromTheItemEstimates) {
    ScratchDirectory dir;
    std::string from = FROM_TABLE;
    from.replace(from.find("-0.5,0.2"), 8, "-0.5,0");
    dir.Write("from.csv", from);
    dir.Write("to.csv", TO_TABLE);
    dir.Write("link.toml", LINK_FILE);
    std::vector<std::string> names = PARAMETERS;
    names.erase(names.begin() + 2);   // I1.c
    dir.Write("cov.csv", CovarianceFile(names, {}));
    const ProcessResult result = RunLink(dir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json json = nlohmann::json::parse(dir.Read("link.json"));
    // The slopes' variances: names 0, 2, 4, 7 of the file.
    const double slopeVariance = Variance(0) + Variance(2) + Variance(4) + Variance(7);
    const double toSlopes = 1.1 + 0.7 + 1.0 + 0.8;
    const nlohmann::json& meanMean = json["methods"]["MM"]["se"]["estimation"];
    EXPECT_NEAR(meanMean["A"].get<double>(), std::sqrt(slopeVariance) / toSlopes, 1e-14);
    EXPECT_FALSE(json["methods"]["MM"]["se"].contains("anchors"));
    for (const char* method : {"MS", "HB", "SL"}) {
        SCOPED_TRACE(method);
        EXPECT_GT(json["methods"][method]["se"]["estimation"]["A"].get<double>(), 0.0);
        EXPECT_GT(json["methods"][method]["se"]["estimation"]["K"].get<double>(), 0.0);
    }
    const nlohmann::json& carried = json["methods"]["SL"]["se"];
    EXPECT_EQ(carried["anchors"]["A"], json["jackknife"]["seA"]);
    EXPECT_EQ(carried["anchors"]["K"], json["jackknife"]["seK"]);
    EXPECT_EQ(json["summary"]["seEstimation"], carried["estimation"]);
    const double estimationK = carried["estimation"]["K"].get<double>();
    const double anchorsK = carried["anchors"]["K"].get<double>();
    EXPECT_DOUBLE_EQ(json["summary"]["seCombined"]["K"].get<double>(),
                     std::sqrt(estimationK * estimationK + anchorsK * anchorsK));
    EXPECT_EQ(json["setting"]["covariances"], nlohmann::json({{"from", true}, {"to", false}}));
    // The report's words with its lines joined.
    std::string report;
    for (const char c : dir.Read("link.txt")) {
        const char blank = c == '\n' ? ' ' : c;
        if (blank != ' ' || report.empty() || report.back() != ' ') report += blank;
    }
    for (const char* words : {"from the item estimates:", "from the choice of anchors:", "both, taken as independent:",
                              "TO test taken as known without error (no covariances given)"}) {
        EXPECT_NE(report.find(words), std::string::npos) << words;
    }

    std::string zeros = "\"\"";
    for (const std::string& name : names) zeros += ",\"" + name + "\"";
    zeros += "\n";
    for (const std::string& name : names) {
        zeros += "\"" + name + "\"";
        for (std::size_t j = 0; j < names.size(); ++j) zeros += ",0";
        zeros += "\n";
    }
    dir.Write("cov.csv", zeros);
    std::filesystem::remove(dir / "out.csv");
    std::filesystem::remove(dir / "link.json");
    std::filesystem::remove(dir / "link.txt");
    ASSERT_EQ(RunLink(dir).exitStatus, 0);
    const nlohmann::json zero = nlohmann::json::parse(dir.Read("link.json"));
    for (const char* method : {"MM", "MS", "HB", "SL"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(zero["methods"][method]["se"]["estimation"],
                  nlohmann::json({{"A", 0.0}, {"K", 0.0}, {"covAK", 0.0}}));
    }
}

// With an equating every item's parameters are needed, not the anchors'
// alone; the conversion table and the JSON carry each equivalent's SE, and the
// maximum score's true-score equivalent has an SE of 0.
TEST(LinkCovariance, EquatingCarriesTheErrorsOfEveryEquivalent) {
    ScratchDirectory dir;
    dir.Write("from.csv", std::string(FROM_TABLE) + "I5,2PL,1.0,0.2,,,\n");
    dir.Write("to.csv", TO_TABLE);
    dir.Write("cov.csv", CovarianceFile(PARAMETERS, {}));
    const std::string equating =
        std::string(LINK_FILE) + "equating = \"conversion.csv\"\nplot = \"link.svg\"\n[equate]\n";
    dir.Write("link.toml", LINK_FILE);
    ASSERT_EQ(RunLink(dir).exitStatus, 0);   // I5 is no anchor
    std::filesystem::remove(dir / "out.csv");
    std::filesystem::remove(dir / "link.json");
    std::filesystem::remove(dir / "link.txt");
    dir.Write("link.toml", equating);
    const ProcessResult refused = RunLink(dir);
    EXPECT_EQ(refused.exitStatus, 65);
    EXPECT_EQ(refused.errors, "cclink link: cov.csv:1:1: item I5 has no I5.a: every estimated parameter of an item (the "
                              "equating uses them all) is in the matrix (only one held fixed in the calibration is "
                              "left out)\n");
    std::vector<std::string> names = PARAMETERS;
    names.push_back("I5.a");
    names.push_back("I5.b");
    dir.Write("cov.csv", CovarianceFile(names, {}));
    const ProcessResult result = RunLink(dir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::string table = dir.Read("conversion.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "score,theta,trueScore,trueScoreRule,observedScore,fromProbability,seTrueScore,seObservedScore");
    const nlohmann::json json = nlohmann::json::parse(dir.Read("link.json"));
    const nlohmann::json& conversion = json["equating"]["conversion"];
    ASSERT_EQ(conversion.size(), 8u);   // FROM scores 0 ... 7
    EXPECT_EQ(conversion.back()["trueScoreRule"], "maximum");
    EXPECT_EQ(conversion.back()["seTrueScore"], 0.0);
    for (const nlohmann::json& row : conversion) {
        EXPECT_TRUE(row.contains("seObservedScore")) << row;
        if (row["trueScoreRule"] == "theta") {
            EXPECT_GT(row["seTrueScore"].get<double>(), 0.0) << row;
        }
    }
    // The picture draws both conversions within +- 2 SE, in both plots.
    const std::string picture = dir.Read("link.svg");
    for (const char* band : {"\"true-score-band-low\"", "\"observed-score-band-high\"",
                             "\"true-score-difference-band-high\"", "\"observed-score-difference-band-low\""}) {
        EXPECT_NE(picture.find(band), std::string::npos) << band;
    }
    // Its heading gives the SEs of both kinds combined, and says so.
    const double combinedA = json["summary"]["seCombined"]["A"].get<double>();
    char heading[64];
    std::snprintf(heading, sizeof heading, "(SE %.4f)", combinedA);
    EXPECT_NE(picture.find(heading), std::string::npos) << heading;
    EXPECT_NE(picture.find("SE: item estimates and anchors"), std::string::npos);
}

// The FROM items of FROM_TABLE in mirt's slope-intercept layout (D = 1):
// a1 = a, d = -a1 b, g = c; graded d_k = -a1 b_k; partial credit d0 = 0,
// d_k = d_(k-1) - a1 b_k. Its covariance over a1, d, logit(g) and the d's,
// carried by hand to a, b, c and the b's, makes the same link in the IRT
// layout: every method's errors agree (the moment methods' to 1e-12; the
// curves' to 1e-9, their differences of the gradient carrying the two
// layouts' minima, which agree to about 1e-12, over their step).
TEST(LinkCovariance, SlopeInterceptCovarianceGivesTheSameErrorsAsItsIrtForm) {
    const char* const slopeIntercept =
        ",model,a1,d,g,d1,d2,ak0,ak1,ak2,d0\n"
        "I1,3PL,1.2,0.6,0.2,,,,,,\n"
        "I2,2PL,0.8,-0.32,,,,,,,\n"
        "I3,GRM,1.1,,,0.77,-0.66,,,,\n"
        "I4,GPCM,0.9,,,0.18,-0.27,0,1,2,0\n";
    // The GPCM's d1 and d2 share the graded item's columns.
    const std::vector<std::string> fileNames = {"I1.a1", "I1.d",  "I1.g",  "I2.a1", "I2.d", "I3.a1",
                                                "I3.d1", "I3.d2", "I4.a1", "I4.d1", "I4.d2"};
    // d(IRT parameter)/d(file parameter), rows as PARAMETERS, columns as fileNames.
    const std::size_t n = fileNames.size();
    std::vector<std::vector<double>> J(PARAMETERS.size(), std::vector<double>(n, 0.0));
    const auto set = [&](std::size_t row, std::size_t column, double value) { J[row][column] = value; };
    set(0, 0, 1.0), set(1, 0, 0.5 / 1.2), set(1, 1, -1.0 / 1.2), set(2, 2, 0.2 * 0.8);
    set(3, 3, 1.0), set(4, 3, -0.4 / 0.8), set(4, 4, -1.0 / 0.8);
    set(5, 5, 1.0), set(6, 5, 0.7 / 1.1), set(7, 5, -0.6 / 1.1), set(6, 6, -1.0 / 1.1), set(7, 7, -1.0 / 1.1);
    set(8, 8, 1.0), set(9, 8, 0.2 / 0.9), set(10, 8, -0.5 / 0.9), set(9, 9, -1.0 / 0.9), set(10, 9, 1.0 / 0.9),
        set(10, 10, -1.0 / 0.9);
    std::vector<CellEdit> carried;
    for (std::size_t i = 0; i < PARAMETERS.size(); ++i) {
        for (std::size_t j = 0; j < PARAMETERS.size(); ++j) {
            double sum = 0.0;
            for (std::size_t f = 0; f < n; ++f) sum += J[i][f] * Variance(f) * J[j][f];
            carried.push_back({i + 1, j + 1, Cell(sum)});
        }
    }
    const auto errorsOf = [&](const std::string& table, const std::string& covariance, bool layout) {
        ScratchDirectory dir;
        dir.Write("from.csv", table);
        dir.Write("to.csv", TO_TABLE);
        dir.Write("cov.csv", covariance);
        std::string link = LINK_FILE;
        if (layout) link.replace(link.find("[to]"), 0, "parameters = \"slope-intercept\"\n");
        dir.Write("link.toml", link);
        const ProcessResult result = RunLink(dir);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        return nlohmann::json::parse(dir.Read("link.json"))["methods"];
    };
    const nlohmann::json irt = errorsOf(FROM_TABLE, CovarianceFile(PARAMETERS, carried), false);
    const nlohmann::json layout = errorsOf(slopeIntercept, CovarianceFile(fileNames, {}), true);
    for (const char* method : {"MM", "MS", "HB", "SL"}) {
        const double tolerance = std::string(method)[0] == 'M' ? 1e-12 : 1e-9;
        for (const char* key : {"A", "K", "covAK"}) {
            SCOPED_TRACE(std::string(method) + " " + key);
            const double expected = irt[method]["se"]["estimation"][key].get<double>();
            EXPECT_NEAR(layout[method]["se"]["estimation"][key].get<double>(), expected, tolerance * std::fabs(expected));
        }
    }
}

// Nominal items of mirt's slope-intercept layout (ak0 = 0, the last score and
// d0 held fixed, D = 1): a_k = a1 ak_k and c_k = d_k, so the covariance of a1,
// ak1, d1 and d2 carried by hand to the IRT layout's a1 ... a3, c1 ... c3
// gives the same errors of the criterion methods.
TEST(LinkCovariance, NominalSlopeInterceptCovarianceGivesTheSameErrorsAsItsIrtForm) {
    struct Nominal {
        const char* id;
        double a1, ak1, d1, d2;
    };
    const Nominal from[] = {{"N1", 1.1, 0.9, 0.4, -0.3}, {"N2", 0.8, 1.2, -0.2, 0.5}, {"N3", 1.3, 1.0, 0.1, 0.9}};
    const Nominal to[] = {{"N1", 1.0, 0.85, 0.5, -0.1}, {"N2", 0.75, 1.15, -0.1, 0.7}, {"N3", 1.2, 0.95, 0.3, 1.1}};
    const auto irtTable = [](const Nominal* items) {
        std::string text = "item,model,a1,a2,a3,c1,c2,c3\n";
        for (std::size_t i = 0; i < 3; ++i) {
            const Nominal& n = items[i];
            text += std::string(n.id) + ",NRM,0," + Cell(n.a1 * n.ak1) + "," + Cell(n.a1 * 2.0) + ",0," + Cell(n.d1) +
                    "," + Cell(n.d2) + "\n";
        }
        return text;
    };
    const auto slopeInterceptTable = [](const Nominal* items) {
        std::string text = ",model,a1,ak0,ak1,ak2,d0,d1,d2\n";
        for (std::size_t i = 0; i < 3; ++i) {
            const Nominal& n = items[i];
            text += std::string(n.id) + ",NRM," + Cell(n.a1) + ",0," + Cell(n.ak1) + ",2,0," + Cell(n.d1) + "," +
                    Cell(n.d2) + "\n";
        }
        return text;
    };
    // The file's parameters a1, ak1, d1, d2 of each item, variances Variance(f).
    std::vector<std::string> fileNames, irtNames;
    for (const Nominal& n : from) {
        for (const char* p : {"a1", "ak1", "d1", "d2"}) fileNames.push_back(std::string(n.id) + "." + p);
        for (const char* p : {"a2", "a3", "c2", "c3"}) irtNames.push_back(std::string(n.id) + "." + p);
    }
    // IRT a2 = a1 ak1, a3 = 2 a1, c2 = d1, c3 = d2 (a1 = c1 = 0 held fixed).
    const std::size_t n = fileNames.size();
    std::vector<std::vector<double>> J(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t o = 4 * i;
        J[o + 0][o + 0] = from[i].ak1, J[o + 0][o + 1] = from[i].a1;
        J[o + 1][o + 0] = 2.0;
        J[o + 2][o + 2] = 1.0;
        J[o + 3][o + 3] = 1.0;
    }
    std::vector<CellEdit> carried;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t f = 0; f < n; ++f) sum += J[i][f] * Variance(f) * J[j][f];
            carried.push_back({i + 1, j + 1, Cell(sum)});
        }
    }
    const auto errorsOf = [&](const std::string& fromTable, const std::string& toTable, const std::string& covariance,
                              bool layout) {
        ScratchDirectory dir;
        dir.Write("from.csv", fromTable);
        dir.Write("to.csv", toTable);
        dir.Write("cov.csv", covariance);
        std::string link = std::string(LINK_FILE) + "[link]\nmethod = \"HB\"\n";
        if (layout) {
            link.replace(link.find("[to]"), 0, "parameters = \"slope-intercept\"\n");
            link.replace(link.find("[output]"), 0, "parameters = \"slope-intercept\"\n");
        }
        dir.Write("link.toml", link);
        const ProcessResult result = RunLink(dir);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        return nlohmann::json::parse(dir.Read("link.json"))["methods"];
    };
    const nlohmann::json irt = errorsOf(irtTable(from), irtTable(to), CovarianceFile(irtNames, carried), false);
    const nlohmann::json layout =
        errorsOf(slopeInterceptTable(from), slopeInterceptTable(to), CovarianceFile(fileNames, {}), true);
    for (const char* method : {"HB", "SL"}) {
        for (const char* key : {"A", "K", "covAK"}) {
            SCOPED_TRACE(std::string(method) + " " + key);
            const double expected = irt[method]["se"]["estimation"][key].get<double>();
            EXPECT_GT(std::fabs(expected), 0.0);
            EXPECT_NEAR(layout[method]["se"]["estimation"][key].get<double>(), expected, 1e-9 * std::fabs(expected));
        }
    }
}

}  // namespace
