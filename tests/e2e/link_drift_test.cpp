// The drift test of a link file through the real program: every bad [drift]
// key or value refused at its place before any output, and purification's
// rounds as the JSON report gives them.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

// Tests here build a pair of item tables whose true link is known, write a link file beside them
// in a scratch directory, run the program there and check its exit status, error text and JSON.
// WriteTables plants shifted anchors in the data, and RunJson and Warned read back what the drift
// test made of them. The base link file ends inside its [output] table, so text put straight after
// it adds output keys until another table header begins.
const std::string LINK_FILE =
    "[from]\n"
    "items = \"from.csv\"\n"
    "[to]\n"
    "items = \"to.csv\"\n"
    "[output]\n"
    "items = \"out.csv\"\n";

// Twelve 2PL anchors, each TO item the FROM item carried by A = 1.2, K = 0.3
// with small differences; moved[j] is added to TO item j's b.
void WriteTables(const ScratchDirectory& dir, const std::vector<double>& moved) {
    // A moved list shorter than twelve leaves the remaining items unmoved, and an empty one moves
    // none. The entries go by position, so the third one shifts I3.
    std::string from = "item,model,a,b\n", to = "item,model,a,b\n";
    // The noise is fixed rather than drawn, so every run sees the same data. Without I3 and I8 it
    // averages -0.004 in b and -0.002 in the log of a, which keeps the link of the ten others
    // close to A = 1.2 and K = 0.3.
    const double noiseB[] = {0.04, -0.06, 0.02, 0.05, -0.03, 0.01, -0.05, 0.03, -0.02, 0.06, -0.04, 0.0};
    const double noiseA[] = {0.02, -0.01, 0.03, -0.02, 0.0, 0.01, -0.03, 0.02, 0.01, -0.02, 0.03, -0.01};
    for (std::size_t j = 0; j < 12; ++j) {
        // Slopes cycle through 0.7 ... 1.1 and the b's run evenly from -1.65 to 1.65, so the
        // anchors are spread symmetrically around 0.
        const double a = 0.7 + 0.1 * static_cast<double>(j % 5);
        const double b = -1.65 + 0.3 * static_cast<double>(j);
        const std::string id = "I" + std::to_string(j + 1);
        from += id + ",2PL," + std::to_string(a) + "," + std::to_string(b) + "\n";
        // A slope is divided by A and a b becomes A b + K; the slope's noise multiplies through
        // exp, so the slope stays positive. For I3, a = 0.9 gives 0.9 / 1.2 * exp(0.03) = 0.772841
        // and b = -1.05 gives -1.26 + 0.3 + 0.02 = -0.94, or 1.56 once moved by 2.5.
        to += id + ",2PL," + std::to_string(a / 1.2 * std::exp(noiseA[j])) + "," +
              std::to_string(1.2 * b + 0.3 + noiseB[j] + (j < moved.size() ? moved[j] : 0.0)) + "\n";
    }
    dir.Write("from.csv", from);
    dir.Write("to.csv", to);
}

}  // namespace

TEST(LinkDrift, BadDriftKeysAreRefusedAtTheirPlace) {
    struct Case {
        const char* table;
        const char* errors;
    };
    // Each expected place is line:column in the assembled link file. An unknown key is reported at
    // column 1 and a bad value where the value starts: after "test = " that is column 8, after
    // "min_anchors = " column 15. Both ends of alpha's range, 0 and 1, are tried because both are
    // excluded. Keys that would have no effect, such as alpha with test "none", are errors too.
    const Case cases[] = {
        {"[drift]\ntests = \"none\"",
         "link.toml:9:1: unknown key 'tests' in [drift]; did you mean 'test'? allowed: test, alpha, purify, min_anchors"},
        {"[drift]\ntest = \"studentised\"",
         "link.toml:9:8: unknown drift test 'studentised'; did you mean 'studentized'? allowed: studentized, wald, none"},
        {"[drift]\ntest = 1", "link.toml:9:8: [drift] test must be a string in quotes: \"studentized\", \"wald\" or \"none\""},
        {"[drift]\ntest = \"wald\"",
         "link.toml:9:8: [drift] test = \"wald\" needs the covariances of both tests' item estimates ([from] "
         "covariance and [to] covariance); without them the test is \"studentized\" (or \"none\")"},
        {"[drift]\nalpha = 0",
         "link.toml:9:9: [drift] alpha must be a number above 0 and below 1 (the family-wise false-alarm rate, 0.05 as "
         "a rule)"},
        {"[drift]\nalpha = \"0.05\"",
         "link.toml:9:9: [drift] alpha must be a number above 0 and below 1 (the family-wise false-alarm rate, 0.05 as "
         "a rule)"},
        {"[drift]\nalpha = 1.0",
         "link.toml:9:9: [drift] alpha must be a number above 0 and below 1 (the family-wise false-alarm rate, 0.05 as "
         "a rule)"},
        {"[drift]\ntest = \"none\"\nalpha = 0.01", "link.toml:10:9: [drift] alpha does nothing with test = \"none\""},
        {"[drift]\ntest = \"none\"\npurify = true", "link.toml:10:10: [drift] purify does nothing with test = \"none\""},
        {"[drift]\npurify = 1", "link.toml:9:10: [drift] purify must be true or false"},
        {"[drift]\nmin_anchors = 6", "link.toml:9:15: [drift] min_anchors does nothing without purify = true"},
        {"[drift]\npurify = true\nmin_anchors = 2",
         "link.toml:10:15: [drift] min_anchors must be a whole number of at least 3 (the anchors purification keeps at "
         "the least; 5 unless given)"},
        {"[drift]\npurify = true\nmin_anchors = 4.5",
         "link.toml:10:15: [drift] min_anchors must be a whole number of at least 3 (the anchors purification keeps at "
         "the least; 5 unless given)"},
        {"drift = \"studentized\"", "link.toml:1:9: drift must be a table ([drift])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ScratchDirectory dir;
        WriteTables(dir, {});
        // [drift] after the link file's six lines and a blank one; a key of
        // the root before them.
        const std::string table = c.table;
        // In TOML a key belongs to the last table header above it, so a root key such as drift =
        // "studentized" has to come first; placed after LINK_FILE it would be a key of [output].
        dir.Write("link.toml", table.starts_with("drift =") ? table + "\n" + LINK_FILE : LINK_FILE + "\n" + table + "\n");
        const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
        EXPECT_EQ(result.exitStatus, 65);
        // The whole error text is compared, so a second message, or a word changed in the program,
        // fails the case. A new key in [drift] also changes the "allowed" list expected here.
        EXPECT_EQ(result.errors, std::string("cclink link: ") + c.errors + "\n");
        EXPECT_EQ(result.screen, "");
        EXPECT_FALSE(dir.Exists("out.csv"));
    }
}

namespace {

// The json key joins the [output] table that LINK_FILE leaves open, so drift must be empty or
// begin with a table header. A second call in the same directory overwrites link.toml, and the run
// writes to the same output paths, so whatever is needed from the earlier run must be read first.
nlohmann::json RunJson(const ScratchDirectory& dir, const std::string& drift) {
    dir.Write("link.toml", LINK_FILE + "json = \"link.json\"\n" + drift);
    const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. A failed run is still recorded as a test failure even if the parse below
    // succeeds on an earlier run's link.json.
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    return nlohmann::json::parse(dir.Read("link.json"));
}

// Looks at the keys alone, so the wording of a warning may change freely. The report is const, and
// operator[] on a const json object requires the key to exist: summary must carry warnings.
bool Warned(const nlohmann::json& report, const std::string& key) {
    for (const auto& warning : report["summary"]["warnings"]) {
        if (warning["key"] == key) return true;
    }
    return false;
}

}  // namespace

TEST(LinkDrift, PurificationDropsTheFlaggedRoundByRoundAndCarriesTheLastLink) {
    // I3 moved by 2.5 and I8 by 1.0: the larger masks the smaller until it goes.
    ScratchDirectory dir;
    WriteTables(dir, {0.0, 0.0, 2.5, 0.0, 0.0, 0.0, 0.0, 1.0});
    const nlohmann::json report = RunJson(dir, "[drift]\npurify = true\n");
    // Kept now, since the run with named anchors further down writes its own out.csv to the same
    // path.
    const std::string purifiedItems = dir.Read("out.csv");
    const auto& drift = report["drift"];
    // Fatal, because the checks below index rounds 0 to 2. Round 0 tests all twelve anchors; a
    // later round's "dropped" is what the round before it flagged, and an empty "flagged" ends the
    // sequence.
    ASSERT_EQ(drift["rounds"].size(), 3u);
    EXPECT_EQ(drift["rounds"][0]["flagged"], nlohmann::json({"I3"}));
    EXPECT_EQ(drift["rounds"][1]["dropped"], nlohmann::json({"I3"}));
    EXPECT_EQ(drift["rounds"][1]["flagged"], nlohmann::json({"I8"}));
    EXPECT_EQ(drift["rounds"][2]["dropped"], nlohmann::json({"I8"}));
    EXPECT_TRUE(drift["rounds"][2]["flagged"].empty());
    EXPECT_EQ(drift["rounds"][2]["anchors"].size(), 10u);
    EXPECT_EQ(drift["stoppedAtMinimum"], false);
    // The warning follows the last round, which flagged nothing; the flags of earlier rounds have
    // been dealt with by dropping their anchors.
    EXPECT_FALSE(Warned(report, "driftFlagged"));
    // The record is the last round's link: its anchors, A and K, and the outputs'.
    EXPECT_EQ(report["anchors"].size(), 10u);
    EXPECT_EQ(report["summary"]["A"], drift["rounds"][2]["A"]);
    EXPECT_NEAR(report["summary"]["A"].get<double>(), 1.2, 0.01);
    EXPECT_NEAR(report["summary"]["K"].get<double>(), 0.3, 0.01);
    // The same as a link of the ten anchors named in [anchors], to the bit.
    std::string pairs = "[anchors]\npairs = [";
    // All ids but 3 and 8, in table order, giving [["I1", "I1"], ["I2", "I2"], ... with the
    // closing bracket added in the call below.
    for (const int j : {1, 2, 4, 5, 6, 7, 9, 10, 11, 12}) {
        pairs += std::string(j == 1 ? "" : ", ") + "[\"I" + std::to_string(j) + "\", \"I" + std::to_string(j) + "\"]";
    }
    const nlohmann::json named = RunJson(dir, pairs + "]\n[drift]\ntest = \"none\"\n");
    EXPECT_EQ(named["summary"]["A"].get<double>(), report["summary"]["A"].get<double>());
    EXPECT_EQ(named["summary"]["K"].get<double>(), report["summary"]["K"].get<double>());
    // Comparing the whole object also shows that a link with the test off reports no rounds.
    EXPECT_EQ(named["drift"], nlohmann::json::parse(R"({"test": "none"})"));
    EXPECT_EQ(dir.Read("out.csv"), purifiedItems);
}

TEST(LinkDrift, PurificationStopsAtMinAnchorsWithAWarning) {
    ScratchDirectory dir;
    WriteTables(dir, {0.0, 0.0, 2.5, 0.0, 0.0, 0.0, 0.0, 1.0});
    // Without purify there is a single round: I3 is flagged and warned about but stays in the
    // link. This run is the baseline for the comparison at the end.
    const nlohmann::json plain = RunJson(dir, "");
    ASSERT_EQ(plain["drift"]["rounds"].size(), 1u);
    EXPECT_EQ(plain["drift"]["rounds"][0]["flagged"], nlohmann::json({"I3"}));
    EXPECT_TRUE(Warned(plain, "driftFlagged"));
    EXPECT_FALSE(Warned(plain, "purificationStopped"));
    struct Case {
        std::int32_t minAnchors;
        std::size_t rounds;
        const char* flagged;   // in the last round
    };
    // With a minimum of 12, dropping I3 would leave 11, so round one is the last and I3 stays
    // flagged. With 11, I3 may go, but dropping I8 in round two would leave 10, so I8 stays
    // flagged.
    for (const Case& c : {Case{12, 1, "I3"}, Case{11, 2, "I8"}}) {
        SCOPED_TRACE(c.minAnchors);
        const nlohmann::json report =
            RunJson(dir, "[drift]\npurify = true\nmin_anchors = " + std::to_string(c.minAnchors) + "\n");
        const auto& drift = report["drift"];
        EXPECT_EQ(drift["minAnchors"], c.minAnchors);
        ASSERT_EQ(drift["rounds"].size(), c.rounds);
        EXPECT_EQ(drift["rounds"].back()["flagged"], nlohmann::json({c.flagged}));
        EXPECT_EQ(drift["stoppedAtMinimum"], true);
        EXPECT_TRUE(Warned(report, "purificationStopped"));
        EXPECT_TRUE(Warned(report, "driftFlagged"));
        // Every round but the last drops one anchor, so r rounds leave 12 - (r - 1) = 13 - r: 12
        // after one round, 11 after two.
        EXPECT_EQ(report["anchors"].size(), 13u - c.rounds);
    }
    // Stopped at once, the link is the one without purification.
    const nlohmann::json once = RunJson(dir, "[drift]\npurify = true\nmin_anchors = 12\n");
    EXPECT_EQ(once["summary"]["A"], plain["summary"]["A"]);
}

TEST(LinkDrift, PurificationWorksOnTheAnchorsLeftAfterExclusion) {
    // I3 excluded as given: purification tests the other eleven, flags I8 and
    // lists it beside I3 with its round.
    ScratchDirectory dir;
    WriteTables(dir, {0.0, 0.0, 2.5, 0.0, 0.0, 0.0, 0.0, 1.0});
    const nlohmann::json report =
        RunJson(dir, "[anchors]\nexclude = [[\"I3\", \"moved\"]]\n[drift]\npurify = true\n");
    const auto& drift = report["drift"];
    ASSERT_EQ(drift["rounds"].size(), 2u);
    EXPECT_EQ(drift["rounds"][0]["anchors"].size(), 11u);
    EXPECT_EQ(drift["rounds"][0]["flagged"], nlohmann::json({"I8"}));
    EXPECT_TRUE(drift["rounds"][1]["flagged"].empty());
    // The anchor excluded by the link file comes first with its given reason, then the purified
    // one. The reason counts rounds from 1, so "round 1" is rounds[0] above.
    EXPECT_EQ(report["setting"]["excludedAnchors"],
              nlohmann::json::parse(R"([{"id": "I3", "reason": "moved"},
                                        {"id": "I8", "reason": "flagged for drift in round 1, purified"}])"));
    // The same link as excluding both.
    const nlohmann::json both = RunJson(dir, "[anchors]\nexclude = [\"I3\", \"I8\"]\n");
    EXPECT_EQ(both["summary"]["A"].get<double>(), report["summary"]["A"].get<double>());
    EXPECT_EQ(both["summary"]["K"].get<double>(), report["summary"]["K"].get<double>());
}

namespace {

// A diagonal covariance file over every a and b of the twelve anchors, as R's
// write.csv writes a matrix.
std::string CovarianceFile(double sdA, double sdB) {
    // The a and b of an item alternate, so even positions are slopes and odd ones b's; the choice
    // of variance below depends on this order.
    std::vector<std::string> names;
    for (std::size_t j = 1; j <= 12; ++j) {
        names.push_back("I" + std::to_string(j) + ".a");
        names.push_back("I" + std::to_string(j) + ".b");
    }
    std::string text = "\"\"";
    for (const std::string& name : names) text += ",\"" + name + "\"";
    text += "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "\"" + names[i] + "\"";
        for (std::size_t j = 0; j < names.size(); ++j) {
            // std::to_string writes six decimals: 0.03 squared becomes 0.000900 and 0.06 squared
            // 0.003600. A standard deviation below about 0.0007 would be written as a variance of
            // 0.
            text += "," + (i == j ? std::to_string(i % 2 == 0 ? sdA * sdA : sdB * sdB) : std::string("0"));
        }
        text += "\n";
    }
    return text;
}

}  // namespace

TEST(LinkDrift, BothCovarianceFilesMakeTheWaldTestTheDefault) {
    ScratchDirectory dir;
    // Taking A = 1.2 as known, the standard error of a difference in b is sqrt(0.06^2 + (1.2 *
    // 0.06)^2) = 0.094, so a shift of 0.6 is more than six of them and I3 stands out clearly.
    WriteTables(dir, {0.0, 0.0, 0.6});
    dir.Write("from_cov.csv", CovarianceFile(0.03, 0.06));
    dir.Write("to_cov.csv", CovarianceFile(0.03, 0.06));
    // LINK_FILE can't be extended for this, as the covariance keys belong inside [from] and [to].
    // The text again ends in [output], so a [drift] table can follow it.
    const std::string withCovariances =
        "[from]\nitems = \"from.csv\"\ncovariance = \"from_cov.csv\"\n[to]\nitems = \"to.csv\"\n"
        "covariance = \"to_cov.csv\"\n[output]\njson = \"link.json\"\nreport = \"link.txt\"\n";
    // The same checks run with no [drift] table and with the Wald test named, which is what shows
    // it to be the default.
    for (const char* drift : {"", "[drift]\ntest = \"wald\"\n"}) {
        SCOPED_TRACE(drift);
        dir.Write("link.toml", withCovariances + drift);
        const ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        const nlohmann::json report = nlohmann::json::parse(dir.Read("link.json"));
        const auto& test = report["drift"];
        EXPECT_EQ(test["test"], "wald");
        EXPECT_EQ(test["rounds"][0]["tests"], 12);
        EXPECT_EQ(test["rounds"][0]["flagged"], nlohmann::json({"I3"}));
        // Index 2 is I3, the anchors being in table order. Its two degrees of freedom are the
        // differences in a and in b, the two parameters of a 2PL item.
        const auto& anchor = test["anchors"][2];
        EXPECT_EQ(anchor["df"], 2);
        EXPECT_EQ(anchor["parameters"], 2);
        EXPECT_TRUE(anchor["statistic"].is_number());
        EXPECT_LE(anchor["pAdjusted"].get<double>(), 0.05);
        const std::string text = dir.Read("link.txt");
        EXPECT_NE(text.find("7. Anchor drift: each anchor's differences against their errors\n"), std::string::npos);
        EXPECT_NE(text.find("W   df           p   adjusted p  flag\n"), std::string::npos) << text;
    }
    // Purification drops I3 with its estimates' covariances: the link of the
    // eleven others has its own errors from the item estimates.
    dir.Write("link.toml", withCovariances + "[drift]\npurify = true\n");
    ASSERT_EQ(RunProgramBinary(dir.path(), "", {"link", "link.toml"}).exitStatus, 0);
    const nlohmann::json purified = nlohmann::json::parse(dir.Read("link.json"));
    ASSERT_EQ(purified["drift"]["rounds"].size(), 2u);
    EXPECT_EQ(purified["drift"]["rounds"][1]["dropped"], nlohmann::json({"I3"}));
    EXPECT_EQ(purified["anchors"].size(), 11u);
    EXPECT_TRUE(purified["methods"]["SL"]["se"]["estimation"]["A"].is_number()) << purified["methods"]["SL"];
    // The studentized test may still be asked for.
    dir.Write("link.toml", withCovariances + "[drift]\ntest = \"studentized\"\n");
    ASSERT_EQ(RunProgramBinary(dir.path(), "", {"link", "link.toml"}).exitStatus, 0);
    EXPECT_EQ(nlohmann::json::parse(dir.Read("link.json"))["drift"]["test"], "studentized");
    // With one covariance file the Wald test is refused.
    dir.Write("link.toml", "[from]\nitems = \"from.csv\"\ncovariance = \"from_cov.csv\"\n[to]\nitems = \"to.csv\"\n"
                           "[drift]\ntest = \"wald\"\n");
    const ProcessResult refused = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
    EXPECT_EQ(refused.exitStatus, 65);
    EXPECT_NE(refused.errors.find("link.toml:7:8: [drift] test = \"wald\" needs the covariances"), std::string::npos)
        << refused.errors;
}
