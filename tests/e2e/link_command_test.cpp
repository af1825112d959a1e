// The link command through the real program: a link file that restates
// dialogue runs gives their record (A, K, SEs, starts, minima, warnings), the output table keeps its input's
// layout, and every bad link file, table, input or output is refused with its
// message and status before any output is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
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

// Binary mode keeps the bytes as the program wrote them, carriage returns included, so comparisons
// see the real line ends. A file that cannot be opened is not reported here: it reads as an empty
// string, and the caller's JSON parse or comparison then fails.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts the word link ahead of the caller's arguments, so {"link.toml"} runs as link link.toml in
// the scratch directory. The list is taken by value, so the insertion leaves the caller's own
// vector alone. The empty string stands where a dialogue run passes its answers.
ProcessResult RunLink(const ScratchDirectory& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "link");
    return RunProgramBinary(dir.path(), "", arguments);
}

// The shortest decimal of a double, as a table cell.
std::string Cell(double value) {
    // Without a precision argument, to_chars writes the shortest text that reads back as the same
    // double, at most 24 characters, so 64 leave ample room. It adds no terminating zero; the
    // returned ptr marks the end of the text.
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A dialogue run to restate: its directory, item counts, anchors, metrics.
struct DialogueRun {
    // Joined to the parent of the examples directory, so runs kept under tests and under examples
    // can both be named.
    const char* directory;   // under the source tree
    // Also chooses the header TableOf writes: 3 gives a,b,c, while another count gives a followed
    // by b1, b2 and so on. With 5 the header is item,a,b1,b2,b3,b4.
    std::int32_t fields;     // values a record of its item files (F10.4 each)
    // An upper limit on the records TableOf reads from each item file; lines after that many are
    // ignored.
    std::int32_t items;
    // Must be at least 2, because the grid's spacing divides by points - 1.
    std::int32_t points;
    // Written as the model key of both sections of the link file, since the tables TableOf builds
    // have no model column.
    const char* model;
    // Item numbers counted from 1 in record order. Number 3 becomes the pair ["I3", "I3"], which
    // works because TableOf names the rows of both tables in the same way.
    std::vector<std::int32_t> anchors;   // the same numbers on both tests
    // True when the TO test is normal-ogive. The factor 1.702 then reaches the link by one of two
    // ways, never both: as D in the link file with decimal tables, or multiplied into the slopes
    // with single-precision ones.
    bool toNormal;
};

// The item table of a dialogue item file: values read as decimals, or as the
// single-precision numbers the dialogue holds (with its single-precision product
// by 1.702 for a normal-ogive test).
std::string TableOf(const DialogueRun& run, const std::filesystem::path& itemFile, bool normal, bool single) {
    // Cuts each record into columns of ten characters and writes one CSV row for it. Row ids are
    // made up from the record's position, I1, I2 and so on, which is what the anchor pairs rely
    // on. No model column is written, so the link file has to give the model.
    std::istringstream records(ReadFile(itemFile));
    std::string header = "item,a";
    if (run.fields == 3) {
        header += ",b,c";
    } else {
        // Starts at 1 because the first field is the slope: a record of five fields has the four
        // boundaries b1 to b4.
        for (std::int32_t k = 1; k < run.fields; ++k) header += ",b" + std::to_string(k);
    }
    std::string table = header + "\n";
    std::string record;
    // The count is tested before getline, so nothing beyond the last wanted record is read. A file
    // with fewer records ends the loop early and gives a shorter table without an error here.
    for (std::int32_t j = 1; j <= run.items && std::getline(records, record); ++j) {
        table += "I" + std::to_string(j);
        for (std::int32_t f = 0; f < run.fields; ++f) {
            // Field f covers characters 10f to 10f + 9, so field 1 is characters 10 to 19. The
            // fixed width also keeps a carriage return after the last full field out of the cell.
            const std::string field = record.substr(10 * f, 10);
            // F10.4 pads on the left, and the padding is dropped so that the cell holds the bare
            // number. A wholly blank field would make substr throw, so each of the run's fields
            // must hold a value.
            const std::string digits = field.substr(field.find_first_not_of(' '));
            if (single) {
                float value = std::stof(digits);
                // Only field 0, the slope, is scaled. The product has to be formed in float: the
                // same product in double would differ in the last digits and break the 1e-9
                // agreement checked later.
                if (f == 0 && normal) value = value * 1.702f;
                // Widening a float to double is exact, so the cell carries the very value the
                // float holds rather than the decimal it was read from. A float read from 0.1 is
                // written as 0.10000000149011612.
                table += "," + Cell(static_cast<double>(value));
            } else {
                table += "," + digits;
            }
        }
        table += "\n";
    }
    return table;
}

// The dialogue's grid: -4, then the spacing added up in single precision.
std::string SinglePrecisionGrid(std::int32_t points) {
    // For 41 points the spacing is 8 / 40 = 0.2, for 25 it is 8 / 24. Repeated addition in float
    // gathers rounding error, so the points can differ slightly from -4 + i * spacing and the last
    // one need not be exactly 4. Keep the loop as a running sum, or the single-precision
    // comparison loses its footing.
    std::string text = "theta,weight\n";
    float point = -4.0f;
    const float spacing = 8.0f / static_cast<float>(points - 1);
    for (std::int32_t i = 0; i < points; ++i) {
        text += Cell(static_cast<double>(point)) + ",1\n";
        point = point + spacing;
    }
    return text;
}

}  // namespace

// Each run is made twice over: first through the dialogue, whose JSON report is the reference,
// then through link files built from the same item files. The link is tried with the files'
// decimals and with the dialogue's float values, and the second attempt is held to far closer
// agreement over far more of the report.
TEST(LinkCommand, LinkFileRestatingADialogueRunGivesItsRecord) {
    // The runs differ in what TableOf and the link file must handle: a logistic test with all 15
    // items as anchors, a normal-ogive TO test with only the odd-numbered items 1 to 19 of its 20
    // as anchors, and a graded test with five fields a record and 25 points.
    const DialogueRun runs[] = {
        {"tests/runs/3pl", 3, 15, 41, "3PL", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false},
        {"examples/3pl-normal", 3, 20, 41, "3PL", {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}, true},
        {"tests/runs/graded", 5, 10, 25, "GRM", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
    };
    // The examples directory sits directly under the source tree, so its parent is the root that
    // the directory names in runs start from.
    const std::filesystem::path source = std::filesystem::path(CCLINK_EXAMPLES).parent_path();
    for (const DialogueRun& run : runs) {
        ScratchDirectory dir;
        for (const auto& entry : std::filesystem::directory_iterator(source / run.directory)) {
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        }
        const ProcessResult dialogue =
            RunProgramBinary(dir.path(), ReadFile(dir / "answers.txt"), {"--json", "run.json"});
        // An assertion rather than an expectation: after a failed run there may be no report, and
        // the parse that follows would throw.
        ASSERT_EQ(dialogue.exitStatus, 0) << run.directory;
        const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "run.json"));
        const nlohmann::json& refined = report["refined"];
        std::string pairs;
        // Builds the inside of a TOML array, with the comma put before every pair but the first:
        // ["I1", "I1"], ["I3", "I3"].
        for (std::int32_t j : run.anchors) {
            pairs += std::string(pairs.empty() ? "" : ", ") + "[\"I" + std::to_string(j) + "\", \"I" +
                     std::to_string(j) + "\"]";
        }
        // Decimals as the files give them (the dialogue's 1.702 as D); then the
        // dialogue's own single-precision values and grid, from the run's start.
        const nlohmann::json& runStart = report["stability"]["starts"][0];
        // The decimal pass shows that a link file written by hand from the item files gives the
        // same A and K to about six decimals. The single pass removes the rounding differences in
        // the inputs, so what is left to compare is the calculation itself.
        for (const bool single : {false, true}) {
            dir.Write("from.csv", TableOf(run, dir / "from_items.dat", false, single));
            dir.Write("to.csv", TableOf(run, dir / "to_items.dat", run.toNormal, single));
            // Written in both passes, though only the single pass names it as its weights; the
            // decimal pass gives just the number of points.
            dir.Write("grid.csv", SinglePrecisionGrid(run.points));
            // Empty in the single pass, because TableOf has already multiplied the TO slopes by
            // 1.702 there. Giving D as well would scale them twice.
            const std::string toD = run.toNormal && !single ? "D = 1.702\n" : "";
            const std::string start = "start = [" + Cell(runStart["A"].get<double>()) + ", " +
                                      Cell(runStart["K"].get<double>()) + "]\n";
            // In TOML a key belongs to the table header above it, so the order of the pieces
            // matters: the D line has to stand before [anchors] to count for [to], and the
            // weights, start or points lines have to stand between [link] and [output].
            dir.Write("link.toml", "[from]\nitems = \"from.csv\"\nmodel = \"" + std::string(run.model) +
                                       "\"\n[to]\nitems = \"to.csv\"\nmodel = \"" + run.model + "\"\n" + toD +
                                       "[anchors]\npairs = [" + pairs + "]\n[link]\n" +
                                       (single ? "weights = \"grid.csv\"\n" + start
                                               : "points = " + std::to_string(run.points) + "\n") +
                                       "[output]\njson = \"link.json\"\n");
            const ProcessResult link = RunLink(dir, {"link.toml"});
            ASSERT_EQ(link.exitStatus, 0) << link.errors;
            const nlohmann::json linked = nlohmann::json::parse(ReadFile(dir / "link.json"));
            const nlohmann::json& sl = linked["methods"]["SL"];
            // The tolerance is relative for values above 1 in size and absolute below that. With
            // 1e-9, a reference of 1.15 allows 1.15e-9 and one of 0.35 allows 1e-9, so a K close
            // to zero does not ask for impossible precision.
            const auto near = [](const nlohmann::json& x, const nlohmann::json& y, double tolerance) {
                const double a = x.get<double>(), b = y.get<double>();
                return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
            };
            // The decimal tables hold numbers such as 1.2 as doubles while the dialogue holds them
            // as floats, which are good to about seven digits; hence the wider 1e-6. With
            // identical inputs, 1e-9 is asked.
            const double tolerance = single ? 1e-9 : 1e-6;
            EXPECT_TRUE(near(sl["A"], refined["A"], tolerance)) << run.directory << single << sl << refined;
            EXPECT_TRUE(near(sl["K"], refined["K"], tolerance)) << run.directory << single << sl << refined;
            // Beyond A and K, the records are compared only when both programs' inputs are the
            // same numbers.
            if (!single) continue;
            // One problem, one record: the jackknife's SEs, the starts of the
            // check for other minima and the minima, and the warnings.
            for (const char* se : {"seA", "seK"}) {
                // The tolerance is a fraction of the reference SE itself, since an SE can be much
                // smaller than 1 and the absolute floor of near would be too lax for it.
                EXPECT_NEAR(linked["summary"][se].get<double>(), report["summary"][se].get<double>(),
                            1e-9 * report["summary"][se].get<double>())
                    << run.directory << se;
            }
            // Reduces the warnings to their keys in order. A missing, extra or reordered warning
            // fails the comparison, while a difference in its other fields does not.
            const auto keys = [](const nlohmann::json& warnings) {
                std::vector<std::string> list;
                for (const auto& warning : warnings) list.push_back(warning["key"]);
                return list;
            };
            EXPECT_EQ(keys(linked["summary"]["warnings"]), keys(report["summary"]["warnings"])) << run.directory;
            const nlohmann::json& starts = linked["stability"]["starts"];
            // Has to stop the test on a mismatch, because the loop below uses one index for both
            // lists. Starts are compared by position, so their order is part of what must agree.
            ASSERT_EQ(starts.size(), report["stability"]["starts"].size()) << run.directory;
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const nlohmann::json& other = report["stability"]["starts"][i];
                EXPECT_TRUE(near(starts[i]["A"], other["A"], 1e-9) && near(starts[i]["K"], other["K"], 1e-9))
                    << run.directory << " start " << i << starts[i] << other;
            }
            // Minima are matched by position like the starts, so the two records must list them in
            // the same order as well as in the same number.
            const nlohmann::json& minima = linked["stability"]["minima"];
            ASSERT_EQ(minima.size(), report["stability"]["minima"].size()) << run.directory;
            for (std::size_t i = 0; i < minima.size(); ++i) {
                const nlohmann::json& other = report["stability"]["minima"][i];
                EXPECT_TRUE(near(minima[i]["A"], other["A"], 1e-9) && near(minima[i]["K"], other["K"], 1e-9))
                    << run.directory << " minimum " << i << minima[i] << other;
            }
        }
    }
}

TEST(LinkCommand, OutputTableKeepsItsInputsLayoutWithCarriedValues) {
    // FROM = TO carried back by A = 2, K = 0.5, so the link finds them and the
    // output gives TO's values back; the columns stay in the input's order,
    // unused and unknown cells as they were, a 1PL slope that the table leaves
    // to its model goes into an added column a.
    ScratchDirectory dir;
    // The FROM values follow from these. T1: a = 0.5 * 2 = 1 and b = (1.5 - 0.5) / 2 = 0.5. T2: b1
    // = (-1.5 - 0.5) / 2 = -1 and b2 = (2.5 - 0.5) / 2 = 1. T3: a1 = -0.5 * 2 = -1 and c1 = 0.25 +
    // (-0.5 * 0.5) = 0. T4 is not among the pairs, so its values have no part in finding A and K.
    dir.Write("to.csv",
              "item,model,a,b,c,b1,b2,a1,a2,c1,c2\n"
              "T1,3PL,0.5,1.5,0.2,,,,,,\n"
              "T2,GRM,0.25,,,-1.5,2.5,,,,\n"
              "T3,NRM,,,,,,-0.5,0.5,0.25,-0.25\n"
              "T4,2PL,1,0.5,,,,,,,\n");
    // The header's first cell is empty and still serves as the item column. The column note is
    // accepted only because the link file lists it in extra_columns.
    dir.Write("from.csv",
              ",b,model,note,c,b1,b2,a1,a2,c1,c2,D\n"
              "T1,0.5,3PL,\"first, with a comma\",0.2,,,,,,,1\n"
              "T2,,GRM,,,-1,1,,,,,NA\n"
              "T3,,NRM,,,,,-1,1,0,0,\n"
              "T4,0,2PL,,,,,,,,,\n");
    // FROM has no slope column a: its 3PL item needs one.
    dir.Write("link.toml",
              "[from]\nitems = \"from.csv\"\nextra_columns = [\"note\"]\n[to]\nitems = \"to.csv\"\n[anchors]\n"
              "pairs = [[\"T1\", \"T1\"], [\"T2\", \"T2\"], [\"T3\", \"T3\"]]\n[link]\nmethod = \"HB\"\n"
              "[output]\nitems = \"out.csv\"\n");
    // The position 2:1 is the row of T1, the first item in the table. The whole error text is
    // compared, so exactly one message may appear even though T2 has no slope either.
    ProcessResult result = RunLink(dir, {"link.toml"});
    EXPECT_EQ(result.exitStatus, 65);
    EXPECT_EQ(result.errors, "cclink link: from.csv:2:1: item T1: model 3PL needs a column a, which the header lacks\n");
    // With the slopes.
    dir.Write("from.csv",
              ",b,model,note,c,b1,b2,a1,a2,c1,c2,a,D\n"
              "T1,0.5,3PL,\"first, with a comma\",0.2,,,,,,,1,1\n"
              "T2,,GRM,,,-1,1,,,,,0.5,NA\n"
              "T3,,NRM,,,,,-1,1,0,0,,\n"
              "T4,0,1PL,,,,,,,,,,1.7\n");
    // The link file is unchanged from the refused run; only the FROM table was rewritten.
    result = RunLink(dir, {"link.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::string out = ReadFile(dir / "out.csv");
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    // The header and four items. The count is asserted because the rows are indexed below. Since
    // the file was read in binary and split at line feeds, a carriage return would stay at the end
    // of a row and fail the exact comparisons.
    ASSERT_EQ(rows.size(), 5u) << out;
    EXPECT_EQ(rows[0], ",b,model,note,c,b1,b2,a1,a2,c1,c2,a,D");
    // Each carried cell (~) is TO's value within the link's precision, written
    // as the shortest decimal that reads back; every other cell is as it was.
    const std::vector<std::vector<std::string>> expected = {
        {"T1", "~1.5", "3PL", "\"first, with a comma\"", "0.2", "", "", "", "", "", "", "~0.5", "1"},
        {"T2", "", "GRM", "", "", "~-1.5", "~2.5", "", "", "", "", "~0.25", "NA"},
        {"T3", "", "NRM", "", "", "", "", "~-0.5", "~0.5", "~0.25", "~-0.25", "", ""},
        // The 1PL slope 1 carried: 1/A = 0.5; b = 0 carried: 0.5.
        {"T4", "~0.5", "1PL", "", "", "", "", "", "", "", "", "~0.5", "1.7"},
    };
    // Row 0 of the output is the header, so expectation r belongs to rows[r + 1].
    for (std::size_t r = 0; r < expected.size(); ++r) {
        // The cells, split at the commas outside quotes.
        std::vector<std::string> cells(1);
        // Switched at each quotation mark, so the comma in "first, with a comma" does not split
        // the cell. The marks are kept in the cell, which is why the expected text contains them
        // too: this shows that the input's quoting survives.
        bool quoted = false;
        for (char c : rows[r + 1]) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) {
                cells.emplace_back();
            } else {
                cells.back() += c;
            }
        }
        // Guards the indexing of expected[r] and also shows that no column was added or lost.
        ASSERT_EQ(cells.size(), expected[r].size()) << rows[r + 1];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string& want = expected[r][c];
            // A cell without the ~ mark is compared as text, so an empty cell must stay empty, NA
            // must stay NA and 1.7 must not be rewritten in another form.
            if (want.empty() || want[0] != '~') {
                EXPECT_EQ(cells[c], want) << r << "," << c;
                continue;
            }
            const double value = std::stod(cells[c]);
            EXPECT_NEAR(value, std::stod(want.substr(1)), 1e-9) << r << "," << c;
            // Checks the form of the number after its value: 1.50 would pass the line above, but
            // Cell(1.5) is 1.5, so it would fail here.
            EXPECT_EQ(Cell(value), cells[c]);
        }
    }
}

// Starts every case from one valid set of three files and makes a single change, so the message
// can be put down to that change alone. Each case then checks status, message, empty screen
// output, no output table and an untouched FROM table.
TEST(LinkCommand, BadLinkFilesAndTablesAreRefusedBeforeAnyOutput) {
    const std::string fromTable =
        "item,model,a,b,c,b1,b2\n"
        "I1,3PL,1.2,-0.5,0.2,,\n"
        "I2,2PL,0.8,0.4,,,\n"
        "I3,GRM,1.1,,,-0.7,0.6\n"
        "I4,GPCM,0.9,,,-0.2,0.5\n";
    // Has the same ids and models as the FROM table. The link file gives no anchors, so items pair
    // up by equal id, and changing one id or category count in a single table is enough to cause
    // an error.
    const std::string toTable =
        "item,model,a,b,c,b1,b2\n"
        "I1,3PL,1.1,-0.4,0.2,,\n"
        "I2,2PL,0.7,0.5,,,\n"
        "I3,GRM,1.0,,,-0.6,0.8\n"
        "I4,GPCM,0.8,,,-0.1,0.6\n";
    const std::string linkFile =
        "[from]\n"
        "items = \"from.csv\"\n"
        "[to]\n"
        "items = \"to.csv\"\n"
        "[link]\n"
        "method = \"SL\"\n"
        "[output]\n"
        "items = \"out.csv\"\n";
    struct Case {
        const char* file;          // the file changed
        // Only the first occurrence is replaced, so the text must be long enough to pick out the
        // right row. An empty string leaves all three files as they are, for cases that test only
        // the command line.
        const char* from;          // text replaced ...
        const char* to;            // ... by this
        // Added after link.toml on the command line.
        std::vector<std::string> arguments;
        // Given without the leading "cclink link: ". An ending of ... means that only the text
        // before it is compared.
        const char* errors;
        // The statuses follow the sysexits convention: 64 for a wrong command line, 65 for bad
        // data, 66 for an input that cannot be opened and 73 for an output that cannot be created.
        std::int32_t status;
    };
    // Several cases pin down a limit. Column b64 stands for 64 boundaries and so 65 categories,
    // one over the 64 allowed; c = 1 lies just outside [0, 1); points = 1 is one below the least
    // number. The rows with 6 and 8 cells test both sides of the header's 7.
    const Case cases[] = {
        // The link file.
        {"link.toml", "method = \"SL\"", "symetric = true", {},
         "link.toml:6:1: unknown key 'symetric' in [link]; did you mean 'symmetric'? allowed: method, symmetric, "
         "weights, points, range, mean, sd, fixA, start, from_scale, to_scale", 65},
        {"link.toml", "[output]", "[outputs]", {},
         "link.toml:7:2: unknown key 'outputs' in the link file; did you mean 'output'? allowed: title, from, to, "
         "anchors, link, output, equate, drift", 65},
        {"link.toml", "method = \"SL\"", "method = \"XX\"", {}, "link.toml:6:10: unknown method 'XX'; allowed: SL, HB", 65},
        {"link.toml", "method = \"SL\"", "points = 1", {}, "link.toml:6:10: points must be 2 to 1001", 65},
        {"link.toml", "method = \"SL\"", "range = [2, -2]", {},
         "link.toml:6:9: range must be [low, high] with low below high", 65},
        {"link.toml", "method = \"SL\"", "weights = \"quadrature\"\npoints = 500", {},
         "link.toml:7:10: quadrature takes at most 200 points", 65},
        {"link.toml", "method = \"SL\"", "start = [0, 1]", {}, "link.toml:6:9: start must be [A, K] with A above 0", 65},
        {"link.toml", "[to]\nitems = \"to.csv\"\n", "", {}, "link.toml:1:1: the link file has no [to] table (its items = \"...\")", 65},
        {"link.toml", "method = \"SL\"", "method = SL", {}, "link.toml:6:...", 65},
        {"link.toml", "[link]", "[anchors]\npairs = [[\"I1\", \"I9\"]]\n[link]", {},
         "link.toml:6:10: anchor I9 is not in the TO table to.csv", 65},
        {"link.toml", "[link]", "[anchors]\npairs = [[\"I1\", \"I1\"], [\"I2\", \"I1\"]]\n[link]", {},
         "link.toml:6:24: TO item I1 is paired twice", 65},
        {"link.toml", "[link]", "[anchors]\npairs = [[\"I1\", \"I2\"]]\n[link]", {},
         "link.toml:6:10: anchors I1 and I2 have different models (3PL, 2PL); a pair has one model", 65},
        {"link.toml", "items = \"out.csv\"", "items = \"to.csv\"", {}, "link.toml:8:9: [output] items names the input to.csv", 65},
        // The tables.
        {"from.csv", "I2,2PL,0.8,0.4", "I2,2PL,0.8,x1", {},
         "from.csv:3:4: cell b holds 'x1', which is not a finite number", 65},
        {"from.csv", "I2,2PL,0.8,0.4", "I2,2PL,0.8,inf", {},
         "from.csv:3:4: cell b holds 'inf', which is not a finite number", 65},
        {"from.csv", "I3,GRM", "I1,GRM", {}, "from.csv:4:1: item id I1 is given twice", 65},
        {"from.csv", "I2,2PL", "I2,4PL", {},
         "from.csv:3:2: item I2: unknown model '4PL'; allowed: 1PL, 2PL, 3PL, GRM, GPCM, PCM or NRM", 65},
        {"from.csv", "I2,2PL,0.8", "I2,2PL,-0.8", {}, "from.csv:3:3: item I2: slope a must be above 0", 65},
        {"from.csv", "I4,GPCM,0.9", "I4,GPCM,0", {}, "from.csv:5:3: item I4: slope a must be above 0", 65},
        {"from.csv", "-0.5,0.2", "-0.5,1", {}, "from.csv:2:5: item I1: lower asymptote c must be in [0, 1)", 65},
        {"from.csv", "-0.7,0.6", "0.6,-0.7", {},
         "from.csv:4:7: item I3: GRM boundaries must increase: b2 is not above b1", 65},
        {"from.csv", "I2,2PL,0.8,0.4", "I2,2PL,0.8,NA", {}, "from.csv:3:4: item I2: model 2PL needs a number in cell b", 65},
        {"from.csv", "I2,2PL,0.8,0.4,,", "I2,2PL,0.8,0.4,,0.1", {},
         "from.csv:3:6: item I2: model 2PL does not use cell b1; leave it empty or NA", 65},
        {"from.csv", "I4,GPCM,0.9,,,-0.2,0.5", "I4,GPCM,0.9,,,,0.5", {},
         "from.csv:5:7: item I4: b2 is given but b1 is not: the numbered cells must have no gap", 65},
        {"from.csv", "I4,GPCM,0.9,,,-0.2,0.5", "I4,GPCM,0.9,,,-0.2,", {},
         "from.csv:5:1: anchors I4 and I4 have different numbers of categories (2, 3)", 65},
        {"from.csv", "item,model", "id,model", {},
         "from.csv:1:1: unknown column 'id'; did you mean 'item'? allowed: item (or an empty first header cell), ...", 65},
        {"from.csv", "I3,GRM,1.1", "I3,GRM,\"1.1", {}, "from.csv:4:3: is not a CSV file: a quoted cell is not closed", 65},
        // Mistakes that would otherwise pass in silence.
        {"from.csv", "item,model,a,b,c,", "item,model,a,b,guess,", {},
         "from.csv:1:5: unknown column 'guess'; did you mean 'g'? allowed: item (or an empty first header cell), "
         "model, D, a, b, c or g, u, b1 b2 ..., a1 a2 ... and c1 c2 ... (nominal), or a column named in "
         "extra_columns", 65},
        {"from.csv", "item,model,a,b,c,", "item,model,a1,d,g,", {},
         "from.csv:1:4: unknown column 'd' (the scaling constant is D; d is the intercept of the slope-intercept "
         "layout, parameters = \"slope-intercept\" in the test's section); allowed: ...", 65},
        {"from.csv", "I1,3PL,1.2,-0.5,0.2,,", "I1,3PL,1.2,-0.5,,,", {},
         "from.csv:2:5: item I1: model 3PL needs its lower asymptote in cell c (0 is not assumed)", 65},
        {"from.csv", "I2,2PL,0.8,0.4,,,", "I2,2PL,0.8,0.4,,", {},
         "from.csv:3:7: the row has 6 cells, the header 7; every row has one cell a column", 65},
        {"from.csv", "I2,2PL,0.8,0.4,,,", "I2,2PL,0.8,0.4,,,,", {},
         "from.csv:3:8: the row has 8 cells, the header 7; every row has one cell a column", 65},
        {"from.csv", "I3,GRM", "I3,", {},
         "from.csv:4:6: item I3: b1 ... are the boundaries of a GRM item or the steps of a GPCM item; add a column "
         "model (1PL, 2PL, 3PL, GRM, GPCM, PCM or NRM) or model = \"...\" in the test's section of the link file", 65},
        {"from.csv", "c,b1,b2", "c,b1,b64", {}, "from.csv:1:7: column b64 would give an item 65 categories; at most 64 are allowed", 65},
        {"to.csv", "I2,2PL", "i2,2PL", {},
         "to.csv:3:1: id i2 matches I2 of from.csv:3 only without regard to case; write the ids alike, or give "
         "[anchors] ignore_case = true", 65},
        {"from.csv", "item,model,a,b,c,b1,b2", "item;model;a;b;c;b1;b2", {},
         "from.csv:1:1: the header is separated by semicolons, not by commas: give separator = \";\" (and decimal = "
         "\",\" for R's write.csv2) in the test's section of the link file", 65},
        {"from.csv", "item,model,a,b,c,b1,b2", "item\tmodel\ta\tb\tc\tb1\tb2", {},
         "from.csv:1:1: the header is separated by tabs, not by commas: give separator = \"\\t\" in the test's section "
         "of the link file", 65},
        {"link.toml", "items = \"from.csv\"", "items = \"from.csv\"\ndecimal = \",\"", {},
         "link.toml:3:11: decimal = \",\" needs another separator: give separator = \";\" (R's write.csv2) or \"\\t\"", 65},
        {"link.toml", "items = \"from.csv\"", "items = \"from.csv\"\nextra_columns = [\"block\"]", {},
         "link.toml:3:17: extra_columns names block, which the header of from.csv lacks", 65},
        {"link.toml", "method = \"SL\"", "weights = \"Normal\"", {},
         "link.toml:6:11: unknown weights 'Normal' in [link]; did you mean 'normal'? allowed: \"uniform\", \"normal\", "
         "\"quadrature\" or the name of a CSV file with the columns theta and weight (as \"weights.csv\")", 65},
        {"link.toml", "method = \"SL\"", "weights = \"w.csv\"\npoints = 41", {},
         "link.toml:7:1: [link] points does nothing with file weights: a weights file gives its own points and weights", 65},
        {"link.toml", "method = \"SL\"", "weights = \"quadrature\"\nrange = [-3, 3]", {},
         "link.toml:7:1: [link] range does nothing with quadrature weights: quadrature takes points, mean and sd", 65},
        {"link.toml", "method = \"SL\"", "mean = 0.5", {},
         "link.toml:6:1: [link] mean does nothing with uniform weights: uniform weights take points and range", 65},
        {"link.toml", "[link]", "[anchors]\nexclude = [\"I9\"]\n[link]", {},
         "link.toml:6:12: exclude names I9, which is no anchor of the link", 65},
        {"link.toml", "", "", {"--report", "."}, "option '--report' names a directory; usage: cclink link FILE ...", 64},
        // Inputs that cannot be opened, outputs that cannot be created, the command line.
        {"link.toml", "\"from.csv\"", "\"missing.csv\"", {},
         "cannot open missing.csv: No such file or directory", 66},
        {"link.toml", "\"out.csv\"", "\"no/such/dir/out.csv\"", {}, "", 73},
        {"link.toml", "\"to.csv\"", "\".\"", {}, "cannot open .: Is a directory", 66},
        {"link.toml", "", "", {"--plot"}, "option '--plot' needs a file name; usage: ...", 64},
        {"link.toml", "", "", {"--svg", "x.svg"}, "unknown option '--svg'; usage: ...", 64},
        {"link.toml", "", "", {"--report", "from.csv"}, "option '--report' names the input from.csv; usage: ...", 64},
        {"link.toml", "", "", {"other.toml"}, "unexpected argument 'other.toml'; usage: ...", 64},
    };
    for (const Case& c : cases) {
        ScratchDirectory dir;
        std::string from = fromTable, to = toTable, link = linkFile;
        // A reference, so the replacement below edits the chosen text in place. Any name other
        // than the two tables selects the link file.
        std::string& changed = std::string(c.file) == "from.csv" ? from : std::string(c.file) == "to.csv" ? to : link;
        if (std::string(c.from).size() > 0) {
            const std::size_t at = changed.find(c.from);
            // A replacement text that no longer occurs in the base files would leave the input
            // valid; stopping here shows that the case is out of date instead of giving a puzzling
            // status mismatch.
            ASSERT_NE(at, std::string::npos) << c.from;
            changed.replace(at, std::string(c.from).size(), c.to);
        }
        dir.Write("from.csv", from);
        dir.Write("to.csv", to);
        dir.Write("link.toml", link);
        std::vector<std::string> arguments = {"link.toml"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = RunLink(dir, arguments);
        EXPECT_EQ(result.exitStatus, c.status) << c.errors;
        // The message, whole where it is ours; up to "..." where the library
        // words the rest or the usage follows.
        std::string expected = std::string("cclink link: ") + c.errors;
        // The status 73 case has no expected text; it is enough that the message names the path
        // which could not be created.
        if (c.status == 73) {
            EXPECT_NE(result.errors.find("no/such/dir/out.csv"), std::string::npos) << result.errors;
        } else if (expected.ends_with("...")) {
            // Drops the three dots and compares only the beginning: "link.toml:6:..." asks that
            // the output start with "cclink link: link.toml:6:". Output shorter than that simply
            // compares unequal.
            expected.resize(expected.size() - 3);
            EXPECT_EQ(result.errors.substr(0, expected.size()), expected) << result.errors;
        } else {
            // Equality with one closing line feed means that a second message, or any extra text,
            // fails the case.
            EXPECT_EQ(result.errors, expected + "\n");
        }
        EXPECT_EQ(result.screen, "");
        EXPECT_FALSE(dir.Exists("out.csv")) << c.errors;
        // Matters most where an output option names an input, as with --report from.csv: the
        // refusal must come before the file is opened for writing.
        EXPECT_EQ(ReadFile(dir / "from.csv"), from);
    }
}

// The scratch directory is left empty throughout, so help, version and the refused argument must
// all work without reading a link file.
TEST(LinkCommand, HelpVersionAndALinkFileWithoutTheWordLink) {
    ScratchDirectory dir;
    ProcessResult help = RunLink(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // Only the first line is fixed here; the rest of the help can change without touching this
    // test.
    EXPECT_EQ(help.screen.substr(0, help.screen.find('\n')),
              "Usage: cclink link FILE [--report FILE] [--json FILE] [--plot FILE] [--help] [--version]");
    EXPECT_EQ(help.errors, "");
    const ProcessResult version = RunLink(dir, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // CCLINK_VERSION is a string literal macro, joined to its neighbours when the test is
    // compiled, so test and program must be built with the same version.
    EXPECT_EQ(version.screen, "cclink " CCLINK_VERSION "\n");
    EXPECT_EQ(version.errors, "");
    // No formB.toml exists here, yet the status is 64 and not 66: the name is refused as an
    // argument before anything tries to open it.
    const ProcessResult withoutLink = RunProgramBinary(dir.path(), "", {"formB.toml"});
    EXPECT_EQ(withoutLink.exitStatus, 64);
    // Cut at the first semicolon, after which the usage text follows.
    EXPECT_EQ(withoutLink.errors.substr(0, withoutLink.errors.find(';')),
              "cclink: unexpected argument 'formB.toml' (to read a link file, give cclink link formB.toml)");
    EXPECT_EQ(withoutLink.screen, "");
    // KOV.LIS is the listing a dialogue run writes, so its absence shows that no dialogue was
    // begun.
    EXPECT_FALSE(dir.Exists("KOV.LIS"));
}

TEST(LinkCommand, EveryKeyOfAnExactMixedLinkReachesTheLink) {
    // FROM = TO carried back by A = 2, K = 0.5 (a * 2, (b - 0.5) / 2; nominal
    // slopes * 2, intercepts + slope * 0.5), paired by an anchors file under
    // other ids, with the scales' own weights: every method finds (2, 0.5). An
    // item of each table beyond the anchors, for the equating after the link.
    ScratchDirectory dir;
    // T6 is not paired. It and F6 do not fit the exact relation, since carrying T6 back would give
    // a = 2 and b = -0.15, so a link that wrongly used them would miss (2, 0.5).
    dir.Write("to.csv",
              "item,model,a,b,c,b1,b2,a1,a2,c1,c2\n"
              "T1,3PL,0.5,1.5,0.2,,,,,,\n"
              "T2,GRM,0.5,,,-1.5,2.5,,,,\n"
              "T3,NRM,,,,,,-0.5,0.5,0.25,-0.25\n"
              "T4,GPCM,0.5,,,0.5,1.5,,,,\n"
              "T5,2PL,1,0.5,,,,,,,\n"
              "T6,2PL,1,0.2,,,,,,,\n");
    // Worked from the TO table: F4 has b1 = (0.5 - 0.5) / 2 = 0 and b2 = (1.5 - 0.5) / 2 = 0.5,
    // and F3 has c2 = -0.25 + 0.5 * 0.5 = 0. A change to a paired item in one table needs the
    // matching change in the other, or the 1e-9 checks fail.
    dir.Write("from.csv",
              "item,model,a,b,c,b1,b2,a1,a2,c1,c2\n"
              "F1,3PL,1,0.5,0.2,,,,,,\n"
              "F2,GRM,1,,,-1,1,,,,\n"
              "F3,NRM,,,,,,-1,1,0,0\n"
              "F4,GPCM,1,,,0,0.5,,,,\n"
              "F5,2PL,2,0,,,,,,,\n"
              "F6,2PL,1,0.3,,,,,,,\n");
    // The column to comes before from, so the pairs come out right only if the columns are found
    // by their headers and not by position.
    dir.Write("pairs.csv", "to,from\nT1,F1\nT2,F2\nT3,F3\nT4,F4\nT5,F5\n");
    // Here too the columns are in the unusual order, weight first. Both lists are checked in the
    // JSON report, where swapped columns would show at once.
    dir.Write("w.csv", "weight,theta\n0.5,-2\n1,-1\n2,0\n1,1\n0.5,2\n");
    // The start (1.5, 0) is away from the answer (2, 0.5), so the solution has to be reached, not
    // just repeated. The two scales get different weights, so settings that landed on the wrong
    // scale would show in the report. No sd is given for the TO scale, and the report is expected
    // to state it as 1.
    dir.Write("link.toml",
              "title = \"exact\"\n[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n"
              "[anchors]\nfile = \"pairs.csv\"\n"
              "[link]\nmethod = \"HB\"\nsymmetric = true\nstart = [1.5, 0]\nfixA = false\n"
              "[link.to_scale]\nweights = \"quadrature\"\npoints = 15\nmean = 0.5\n"
              "[link.from_scale]\nweights = \"w.csv\"\n"
              "[equate]\nobserved_score = false\n[equate.to_population]\nweights = \"quadrature\"\npoints = 11\n"
              "[output]\njson = \"out/link.json\"\n");
    // Must exist before the run, because an output path in a missing directory is refused with
    // status 73.
    std::filesystem::create_directory(dir / "out");
    const ProcessResult result = RunLink(dir, {"link.toml", "--report", "out/link.txt"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    // Fixes the order of the screen lines: title, chosen method with A and K, then one line for
    // each file written. The JSON from the link file and the report from the command line are both
    // listed, so the option adds to the [output] table instead of replacing it.
    EXPECT_EQ(result.screen, "exact\nHB symmetric: A = 2.000000, K = 0.500000\nwritten: out/link.json\n"
                             "written: out/link.txt\n");
    const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "out/link.json"));
    // All four methods are reported although the link file chooses HB; the choice only decides
    // which one the summary gives.
    for (const char* method : {"MM", "MS", "HB", "SL"}) {
        EXPECT_NEAR(report["methods"][method]["A"].get<double>(), 2.0, 1e-9) << method;
        EXPECT_NEAR(report["methods"][method]["K"].get<double>(), 0.5, 1e-9) << method;
    }
    EXPECT_EQ(report["summary"]["method"], "HB");
    EXPECT_EQ(report["setting"]["fromScale"]["grid"], nlohmann::json({-2, -1, 0, 1, 2}));
    EXPECT_EQ(report["setting"]["fromScale"]["weights"], nlohmann::json({0.5, 1, 2, 1, 0.5}));
    // The points at the top level of the setting are those of the TO scale, 15; the FROM scale has
    // its own entry with the five points of w.csv.
    EXPECT_EQ(report["setting"]["points"], 15);
    // Index 2 is the third pair of pairs.csv, T3 with F3, and shows that each id is reported on
    // its own side.
    EXPECT_EQ(report["anchors"][2]["from"], "F3");
    EXPECT_EQ(report["anchors"][2]["to"], "T3");
    EXPECT_EQ(report["anchors"][2]["fromModel"], "NRM");
    EXPECT_EQ(report["setting"]["weightsWords"], "Gauss-Hermite quadrature for N(0.5, 1^2), 15 nodes");
    EXPECT_EQ(report["setting"]["fromScale"]["weightsWords"], "the 5 points and weights of w.csv");
    // The line feed in front requires the title to start a line of its own.
    EXPECT_NE(ReadFile(dir / "out/link.txt").find("\nTitle: exact\n"), std::string::npos);
    // FROM scores 0 ... 1 + 2 + 1 + 2 + 1 + 1 = 8, true-score equating alone.
    EXPECT_EQ(report["equating"]["conversion"].size(), 9u);
    // No key asks for true-score equating: it comes with the [equate] table, and only the
    // observed-score part was switched off.
    EXPECT_EQ(report["equating"]["trueScore"], true);
    EXPECT_EQ(report["equating"]["observedScore"], false);
}

TEST(LinkCommand, LinkThatGivesNoAAndKEndsWithStatusOneAndOnlyItsReports) {
    // All the weight on one point (every (A, K) that matches the two tests'
    // scores there is a minimum); a start where every item's curve is flat
    // (A = 0.001 puts every ability point 50 000 units below K = 50); nominal
    // anchors of slope 0, whose curves do not depend on A or K at all. None
    // gives A and K: status 1, the text and JSON reports say why, no table,
    // equating or picture is written.
    const char* const dichotomousFrom = "item,model,a,b\nI1,2PL,1,0\nI2,2PL,1.2,0.5\nI3,2PL,0.8,-0.5\n";
    const char* const dichotomousTo = "item,model,a,b\nI1,2PL,1.1,0.1\nI2,2PL,1.3,0.4\nI3,2PL,0.9,-0.6\n";
    const struct {
        const char* name;
        const char* from;
        const char* to;
        const char* link;
        // The same sentence is looked for in the error output and in the JSON summary's whyNot, so
        // the two must agree word for word.
        const char* why;
    } cases[] = {
        {"one point", dichotomousFrom, dichotomousTo, "weights = \"w.csv\"\n",
         "A and K are not identified: fewer than three ability points with weight cannot tell them apart"},
        {"flat start", dichotomousFrom, dichotomousTo, "start = [0.001, 50]\n",
         "A and K are not identified: the criterion does not change with A near the start"},
        {"slopes 0", "item,model,a1,a2,c1,c2\nN1,NRM,0,0,0,0.5\nN2,NRM,0,0,0.2,-0.1\nN3,NRM,0,0,0,1\n",
         "item,model,a1,a2,c1,c2\nN1,NRM,0,0,0,0.4\nN2,NRM,0,0,0.1,-0.1\nN3,NRM,0,0,0,1.2\n", "",
         "A and K are not identified: the criterion does not change with A near the start"},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        dir.Write("from.csv", c.from);
        dir.Write("to.csv", c.to);
        // Written for every case but named only by the first. Its second point has weight 0, so
        // just one point counts, below the three the message asks for.
        dir.Write("w.csv", "theta,weight\n0,1\n1,0\n");
        // Asks for every kind of output, so that the checks below can tell which are held back
        // when the link fails. The case's own line falls under [link] because it is added before
        // the next table header.
        dir.Write("link.toml", std::string("[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n[link]\n") + c.link +
                                   "[equate]\n[output]\nitems = \"out.csv\"\nreport = \"r.txt\"\nplot = \"p.svg\"\n"
                                   "equating = \"e.csv\"\n");
        // The JSON report is requested on the command line and the text report in the link file;
        // both must still be written after a failure.
        ProcessResult result = RunLink(dir, {"link.toml", "--json", "r.json"});
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.errors, std::string("cclink link: the link failed: ") + c.why + "; only the report written\n")
            << c.name;
        EXPECT_EQ(result.screen, "written: r.txt\nwritten: r.json\n") << c.name;
        // The carried table, the picture and the equating all need A and K, so none of them may
        // appear.
        for (const char* file : {"out.csv", "p.svg", "e.csv"}) EXPECT_FALSE(dir.Exists(file)) << c.name << file;
        EXPECT_NE(ReadFile(dir / "r.txt").find("No A and K can be recommended: A and K are not identified"),
                  std::string::npos)
            << c.name;
        const nlohmann::json report = nlohmann::json::parse(ReadFile(dir / "r.json"));
        EXPECT_FALSE(report["summary"]["identified"].get<bool>()) << c.name;
        // A is null instead of a number, so a reader of the JSON cannot mistake a leftover
        // estimate for a result.
        EXPECT_TRUE(report["summary"]["A"].is_null()) << c.name;
        EXPECT_EQ(report["summary"]["whyNot"], c.why) << c.name;
        // Asserted because the next line reads element 0; it also requires that no other warning
        // accompanies the failure.
        ASSERT_EQ(report["summary"]["warnings"].size(), 1u) << c.name;
        EXPECT_EQ(report["summary"]["warnings"][0]["key"], "notIdentified") << c.name;
        EXPECT_TRUE(report["refined"].is_null()) << c.name;
        // Without a report asked for, nothing at all.
        dir.Write("link.toml", std::string("[from]\nitems = \"from.csv\"\n[to]\nitems = \"to.csv\"\n[link]\n") + c.link +
                                   "[output]\nitems = \"out2.csv\"\n");
        // Runs in the same directory, where the reports of the first run still lie. The new name
        // out2.csv and the empty screen output keep this check apart from those files. The message
        // now ends with "no output written", as no report was asked for.
        result = RunLink(dir, {"link.toml"});
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.errors, std::string("cclink link: the link failed: ") + c.why + "; no output written\n")
            << c.name;
        EXPECT_EQ(result.screen, "") << c.name;
        EXPECT_FALSE(dir.Exists("out2.csv")) << c.name;
    }
}
