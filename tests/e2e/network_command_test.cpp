// The link command on network files through the real program: a network of two
// forms is the two-test link, a chain and an average are the compositions of
// separately made two-test links, and every fault of a network file is refused
// at its place with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

// The folder comes from the build as the macro CCLINK_EXAMPLES, so the file does not compile
// without it. The tests copy from this folder into a scratch directory and let the program run
// there.
const std::filesystem::path EXAMPLES = CCLINK_EXAMPLES;

// The program runs with the scratch directory as its first argument, and the tests name their
// files relative to that directory. The list is taken by value, so putting the subcommand in front
// leaves the caller's arguments alone.
ProcessResult RunLink(const ScratchDirectory& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "link");
    return RunProgramBinary(dir.path(), "", arguments);
}

// Without copy options std::filesystem::copy throws when the target file exists. Call this first
// in a fresh directory and write files of the same name, such as link.toml, afterwards.
void CopyExample(const std::string& name, const ScratchDirectory& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES / name)) {
        std::filesystem::copy(entry.path(), dir / entry.path().filename().string());
    }
}

// The four forms of the network example with a network file of their own.
void NetworkForms(const ScratchDirectory& dir) {
    // Only the item tables are copied, not the example's covariances or its link.toml. Tests built
    // on this helper therefore have no estimation errors unless they add covariance files
    // themselves.
    for (const char* table : {"form1.csv", "form2.csv", "form3.csv", "form4.csv"}) {
        std::filesystem::copy(EXAMPLES / "network" / table, dir / table);
    }
}

std::string Forms(std::int32_t count) {
    std::string text;
    for (std::int32_t f = 1; f <= count; ++f) {
        text += "[[forms]]\nid = \"F" + std::to_string(f) + "\"\nitems = \"form" + std::to_string(f) +
                ".csv\"\nD = 1.7\n";
    }
    // The text ends inside the last [[forms]] table. A key appended without a new table header
    // would belong to that form, which is why base is written before the forms.
    return text;
}

// The chosen A and K of a two-test link of one example form onto another.
struct Direct {
    // The pair carries an ability of the FROM form onto the TO form's scale as A * theta + K.
    double A = 0.0;
    double K = 0.0;
};

// The file names carry both form numbers, for instance link21.toml and link21.json for form 2 onto
// form 1, so several links can be made in one directory. D and the quadrature weights repeat those
// of the network files; with other settings the compositions would not agree to 1e-14.
Direct TwoTestLink(const ScratchDirectory& dir, std::int32_t from, std::int32_t to) {
    const std::string name = "link" + std::to_string(from) + std::to_string(to);
    dir.Write(name + ".toml", "[from]\nitems = \"form" + std::to_string(from) + ".csv\"\nD = 1.7\n[to]\nitems = \"form" +
                                  std::to_string(to) + ".csv\"\nD = 1.7\n[link]\nweights = \"quadrature\"\n[output]\njson = \"" +
                                  name + ".json\"\n");
    const ProcessResult result = RunLink(dir, {name + ".toml"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json json = nlohmann::json::parse(dir.Read(name + ".json"));
    // The summary holds the coefficients of the chosen method. Neither this link file nor the
    // chain and average files name a method, so both sides rest on the program's own choice.
    return Direct{json["summary"]["A"].get<double>(), json["summary"]["K"].get<double>()};
}

// Returns a copy, so a caller may pass a document that lives only for the call. The function
// returns a value and cannot use a fatal assertion. For an unknown id it records a failure and
// returns null, and a later get<double>() on a member of that null throws.
nlohmann::json FormOf(const nlohmann::json& network, const std::string& id) {
    for (const nlohmann::json& form : network["forms"]) {
        if (form["id"] == id) return form;
    }
    ADD_FAILURE() << "no form " << id;
    return {};
}

}  // namespace

TEST(NetworkCommand, NetworkOfTwoFormsIsTheTwoTestLinkBitForBit) {
    ScratchDirectory dir;
    CopyExample("mixed", dir);
    // These settings have to give the same computation as the example's own link file, because the
    // results are compared exactly and not within a tolerance.
    dir.Write("network.toml",
              "base = \"Y\"\n[[forms]]\nid = \"X\"\nitems = \"form_x.csv\"\nD = 1.7\n[[forms]]\nid = \"Y\"\n"
              "items = \"form_y.csv\"\nD = 1.7\n[link]\nmethod = \"SL\"\nsymmetric = true\nweights = \"quadrature\"\n"
              "points = 41\n[output]\nitems = \"on_y\"\njson = \"network.json\"\n");
    const ProcessResult link = RunLink(dir, {"link.toml"});
    ASSERT_EQ(link.exitStatus, 0) << link.errors;
    const ProcessResult network = RunLink(dir, {"network.toml"});
    ASSERT_EQ(network.exitStatus, 0) << network.errors;
    // In a network file the items output names a folder, and each carried table in it is named by
    // its form's id: form X goes to on_y/X.csv. The comparison is byte for byte.
    EXPECT_EQ(dir.Read("on_y/X.csv"), dir.Read("form_x_on_y.csv"));
    nlohmann::json direct = nlohmann::json::parse(dir.Read("link.json"));
    // A copy is taken because keys are erased from it below. Two forms have a single link, so
    // index 0 is the whole list.
    nlohmann::json fromNetwork = nlohmann::json::parse(dir.Read("network.json"))["links"][0];
    EXPECT_EQ(fromNetwork["from"], "X");
    EXPECT_EQ(fromNetwork["to"], "Y");
    // Everything of the two-test record but its title.
    for (const char* key : {"from", "to", "anchorCount", "covAK", "title"}) fromNetwork.erase(key);
    // Only the title is taken out of the two-test record. If that record ever gained one of the
    // other keys erased above, such as covAK, the comparison would fail.
    direct.erase("title");
    // Object keys are kept sorted and doubles are written with enough digits to read back
    // unchanged. Equal text therefore means equal values bit for bit, whatever order the program
    // wrote the keys in.
    EXPECT_EQ(fromNetwork.dump(), direct.dump());
    // With one link on the path there is nothing to compose, so the form's coefficients must equal
    // the link's without any rounding difference.
    const nlohmann::json form = FormOf(nlohmann::json::parse(dir.Read("network.json")), "X");
    EXPECT_EQ(form["A"], direct["summary"]["A"]);
    EXPECT_EQ(form["K"], direct["summary"]["K"]);
}

// F4 reaches F1 by F4 -> F3 -> F1 (two steps; F4 -> F3 -> F2 -> F1 has three);
// F2 and F3 directly. Each step is the two-test link in the path's direction.
TEST(NetworkCommand, ChainComposesTheTwoTestLinksAlongTheShortestPaths) {
    ScratchDirectory dir;
    NetworkForms(dir);
    // No network key is given; the program then takes one path for each form, as a chain.
    dir.Write("network.toml", "base = \"F1\"\n" + Forms(4) +
                                  "[link]\nweights = \"quadrature\"\n[output]\njson = \"network.json\"\nitems = \"out\"\n");
    const ProcessResult result = RunLink(dir, {"network.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json network = nlohmann::json::parse(dir.Read("network.json"));
    // Only the links lying on the expected shortest paths are made. If the program went through F2
    // to carry F4, its numbers would come from other links and miss these.
    const Direct f21 = TwoTestLink(dir, 2, 1), f31 = TwoTestLink(dir, 3, 1), f43 = TwoTestLink(dir, 4, 3);
    // For F4 the inner step is put into the outer one: A31 (A43 theta + K43) + K31. With A43 = 3,
    // K43 = 4, A31 = 2 and K31 = 1 that gives 6 theta + 9. The outer slope also multiplies the
    // inner K, so the two steps cannot be swapped.
    const struct {
        const char* form;
        double A, K;
    } cases[] = {{"F2", f21.A, f21.K}, {"F3", f31.A, f31.K}, {"F4", f31.A * f43.A, f31.A * f43.K + f31.K}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const nlohmann::json form = FormOf(network, c.form);
        // The tolerance leaves room only for rounding in the last digits, since the program may
        // multiply in another order than the test.
        EXPECT_NEAR(form["A"].get<double>(), c.A, 1e-14);
        EXPECT_NEAR(form["K"].get<double>(), c.K, 1e-14);
    }
    // The record holds a list of paths, each running from the form itself to the base. A chain has
    // one path for each form, hence the single inner list.
    EXPECT_EQ(FormOf(network, "F4")["paths"], nlohmann::json::parse(R"([["F4", "F3", "F1"]])"));
    // The carried table of F4: its items by the composition.
    EXPECT_TRUE(dir.Exists("out/F4.csv"));
    // One row of F4 is looked for by its item id and model; its carried numbers are not compared
    // here.
    EXPECT_NE(dir.Read("out/F4.csv").find("N21,GPCM,"), std::string::npos);
}

// The bisector over the given paths of F2, and the closed path F1 -> F2 -> F3
// -> F1 composed of its three links in its direction.
TEST(NetworkCommand, AverageIsTheBisectorOfThePathsAndTheClosedPathItsComposition) {
    ScratchDirectory dir;
    NetworkForms(dir);
    // Paths are given for F2 alone. F3 and F4 are left without one, and the run must still
    // succeed.
    dir.Write("network.toml", "base = \"F1\"\n" + Forms(4) +
                                  "[link]\nweights = \"quadrature\"\nnetwork = \"average\"\n"
                                  "paths = [[\"F2\", \"F1\"], [\"F2\", \"F3\", \"F1\"]]\n[output]\njson = \"network.json\"\n");
    const ProcessResult result = RunLink(dir, {"network.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json network = nlohmann::json::parse(dir.Read("network.json"));
    const Direct f21 = TwoTestLink(dir, 2, 1), f23 = TwoTestLink(dir, 2, 3), f31 = TwoTestLink(dir, 3, 1);
    // The link of F1 onto F2 is run on its own and not taken as the inverse of f21. The closed
    // path uses each link in the direction it steps, and a link made the other way need not be the
    // exact inverse.
    const Direct f12 = TwoTestLink(dir, 1, 2);
    // Entry 0 is the direct path F2 -> F1, entry 1 the path F2 -> F3 -> F1 with its two steps
    // composed.
    const double pathA[2] = {f21.A, f31.A * f23.A};
    const double pathK[2] = {f21.K, f31.A * f23.K + f31.K};
    double w = 0.0, a = 0.0, k = 0.0;
    for (std::int32_t p = 0; p < 2; ++p) {
        // Dividing a line of slope A by sqrt(1 + A^2) gives each path equal length, so the
        // weighted mean halves the angle between the lines. Slopes 1 and 2 get weights 0.7071 and
        // 0.4472 and average to 1.6015 / 1.1543 = 1.387, not 1.5. K takes the same weights, which
        // keeps the average passing through the point where the lines cross.
        const double weight = 1.0 / std::sqrt(1.0 + pathA[p] * pathA[p]);
        w += weight;
        a += weight * pathA[p];
        k += weight * pathK[p];
    }
    const nlohmann::json f2 = FormOf(network, "F2");
    EXPECT_NEAR(f2["A"].get<double>(), a / w, 1e-14);
    EXPECT_NEAR(f2["K"].get<double>(), k / w, 1e-14);
    // F1 -> F2 -> F3 -> F1: theta_F1 = A31 (A23 (A12 theta + K12) + K23) + K31.
    const nlohmann::json& cycle = network["checks"]["cycles"][0];
    EXPECT_EQ(cycle["forms"], nlohmann::json::parse(R"(["F1", "F2", "F3", "F1"])"));
    // Links that agree perfectly would bring the closed path back to A = 1 and K = 0. Here only
    // the composition is checked, not how near it comes to that.
    EXPECT_NEAR(cycle["A"].get<double>(), f31.A * f23.A * f12.A, 1e-14);
    EXPECT_NEAR(cycle["K"].get<double>(), f31.A * (f23.A * f12.K + f23.K) + f31.K, 1e-14);
    // NetworkForms copies no covariances, so the closed path has no standard errors to test
    // against. The record must give this reason in place of a statistic, and the form must show no
    // estimation error.
    EXPECT_EQ(cycle["whyNotTested"], "no form has a covariance of its item estimates");
    EXPECT_FALSE(cycle.contains("statistic"));
    EXPECT_FALSE(FormOf(network, "F2")["se"].contains("estimation"));
}

// F2 onto F1 is one direct link, so its equating through the network is the
// two-test link's equating, byte for byte; F2 as F3 goes by the composition
// theta_F3 = (A2 theta + K2 - K3) / A3 of both forms' coefficients.
TEST(NetworkCommand, EquatingThroughTheNetworkIsTheEquatingByTheComposedLink) {
    ScratchDirectory dir;
    NetworkForms(dir);
    // The empty [equate] table is enough to ask for the equating; in a link file the two forms are
    // already known, while the network file below has to name from and to.
    dir.Write("link.toml", "[from]\nitems = \"form2.csv\"\nD = 1.7\n[to]\nitems = \"form1.csv\"\nD = 1.7\n[link]\n"
                           "weights = \"quadrature\"\n[equate]\n[output]\nequating = \"link.csv\"\n");
    ASSERT_EQ(RunLink(dir, {"link.toml"}).exitStatus, 0);
    for (const char* to : {"F1", "F3"}) {
        SCOPED_TRACE(to);
        dir.Write("network.toml", "base = \"F1\"\n" + Forms(4) + "[link]\nweights = \"quadrature\"\n[equate]\nfrom = \"F2\"\n" +
                                      "to = \"" + to + "\"\n[output]\njson = \"network.json\"\nequating = \"network.csv\"\n");
        const ProcessResult result = RunLink(dir, {"network.toml"});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        const nlohmann::json network = nlohmann::json::parse(dir.Read("network.json"));
        const nlohmann::json f2 = FormOf(network, "F2"), onto = FormOf(network, to);
        // Both forms reach the base scale, so A2 theta + K2 = A3 theta_F3 + K3 is solved for
        // theta_F3. With (1.1, 0.25) for F2 and (0.92, 0.45) for F3, A is 1.1957 and K is -0.2 /
        // 0.92 = -0.2174. Onto the base the divisor is 1 and the subtracted K is 0, so F2's own
        // values remain.
        const double A = f2["A"].get<double>() / onto["A"].get<double>();
        const double K = (f2["K"].get<double>() - onto["K"].get<double>()) / onto["A"].get<double>();
        // The comparison is exact, so the two lines above must keep this order of operations.
        // Writing K as K2 / A3 - K3 / A3 is the same algebra but can differ in the last bit.
        EXPECT_EQ(network["equating"]["A"].get<double>(), A);
        EXPECT_EQ(network["equating"]["K"].get<double>(), K);
        EXPECT_EQ(network["equating"]["fromForm"], "F2");
        EXPECT_EQ(network["equating"]["toForm"], to);
        // Only F2 onto F1 has a two-test counterpart. F2 as F3 goes through the base, and a
        // separately made link of F2 onto F3 would have other coefficients.
        if (std::string(to) == "F1") {
            EXPECT_EQ(dir.Read("network.csv"), dir.Read("link.csv"));
        }
    }
}

// With every form's covariance: a path of one link has that two-test link's
// errors from the item estimates, and the closed path's Wald statistic is
// (A - 1, K) V^-1 (A - 1, K)' on its own covariance.
TEST(NetworkCommand, ErrorsFromTheItemEstimatesAreTheTwoTestLinksAndTheChecksAreTested) {
    ScratchDirectory dir;
    CopyExample("network", dir);
    ASSERT_EQ(RunLink(dir, {"link.toml"}).exitStatus, 0);
    dir.Write("l21.toml", "[from]\nitems = \"form2.csv\"\ncovariance = \"form2_cov.csv\"\nD = 1.7\n[to]\n"
                          "items = \"form1.csv\"\ncovariance = \"form1_cov.csv\"\nD = 1.7\n[link]\n"
                          "weights = \"quadrature\"\n[output]\njson = \"l21.json\"\n");
    ASSERT_EQ(RunLink(dir, {"l21.toml"}).exitStatus, 0);
    const nlohmann::json network = nlohmann::json::parse(dir.Read("network.json"));
    const nlohmann::json direct = nlohmann::json::parse(dir.Read("l21.json"));
    // Guards the loop below: if no path were recorded as F2, F1, none of its comparisons would run
    // and the test would otherwise pass.
    bool found = false;
    for (const nlohmann::json& path : network["paths"]) {
        if (path["forms"] != nlohmann::json::parse(R"(["F2", "F1"])")) continue;
        found = true;
        // The same errors, summed over the form's covariance in another order.
        for (const char* key : {"A", "K", "covAK"}) {
            const double expected = direct["methods"]["SL"]["se"]["estimation"][key].get<double>();
            // The tolerance is relative, and it takes the absolute value because covAK may be
            // negative; a negative tolerance would fail even on equal numbers.
            EXPECT_NEAR(path["se"]["estimation"][key].get<double>(), expected, 1e-13 * std::fabs(expected)) << key;
        }
    }
    EXPECT_TRUE(found);
    const nlohmann::json& cycle = network["checks"]["cycles"][0];
    // The deviation from a closed path without error, which has A = 1 and K = 0.
    const double a = cycle["A"].get<double>() - 1.0, k = cycle["K"].get<double>();
    const double sa = cycle["se"]["estimation"]["A"].get<double>(), sk = cycle["se"]["estimation"]["K"].get<double>();
    const double c = cycle["se"]["estimation"]["covAK"].get<double>();
    const double det = sa * sa * sk * sk - c * c;
    // The quadratic form with the 2 x 2 inverse written out: V has sa^2 and sk^2 on its diagonal
    // and c off it. With a = 0.1, k = 0.2, sa = 0.1, sk = 0.2 and c = 0, det is 0.0004 and the
    // statistic is 0.0008 / 0.0004 = 2.
    const double statistic = (sk * sk * a * a - 2 * c * a * k + sa * sa * k * k) / det;
    EXPECT_NEAR(cycle["statistic"].get<double>(), statistic, 1e-12 * statistic);
    EXPECT_EQ(cycle["df"], 2);
    // For 2 degrees of freedom the upper tail of the chi-square distribution is exactly exp(-x /
    // 2), so no table or library is needed; a statistic of 2 gives p = 0.368.
    EXPECT_NEAR(cycle["p"].get<double>(), std::exp(-statistic / 2), 1e-15);
    // F2's two paths: 2 degrees of freedom; the average's weights add to 1.
    const nlohmann::json& drift = network["checks"]["drift"][0];
    EXPECT_EQ(drift["form"], "F2");
    // Two paths leave one difference between them, and that difference has two parts, A and K.
    EXPECT_EQ(drift["df"], 2);
    const nlohmann::json f2 = FormOf(network, "F2");
    EXPECT_NEAR(f2["weights"][0].get<double>() + f2["weights"][1].get<double>(), 1.0, 1e-15);
}

// The joint way on the example's forms: every form at once, the base at (1,
// 0), the carried tables by each form's coefficients, SEs of both kinds.
TEST(NetworkCommand, JointWayLinksEveryFormAtOnce) {
    ScratchDirectory dir;
    CopyExample("network", dir);
    std::string text = dir.Read("link.toml");
    // The joint file is made by editing the example's text. The counts 19 and 13 are the lengths
    // of the replaced pieces. If the example no longer held a piece, find would give npos and
    // replace would throw, so the test cannot go on with an unedited file.
    text.replace(text.find("network = \"average\""), 19, "network = \"joint\"");
    text.replace(text.find("method = \"SL\""), 13, "method = \"haberman\"");
    dir.Write("joint.toml", text);
    const ProcessResult result = RunLink(dir, {"joint.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json network = nlohmann::json::parse(dir.Read("network.json"));
    EXPECT_EQ(network["network"], "joint");
    EXPECT_EQ(network["method"], "haberman");
    // The joint way estimates every form together, so there are no separate links to list and no
    // closed paths to check.
    EXPECT_TRUE(network["links"].empty());
    EXPECT_TRUE(network["checks"]["cycles"].empty());
    EXPECT_EQ(FormOf(network, "F1")["A"], 1.0);
    // Near the coefficients the forms were made with.
    const struct {
        const char* form;
        double A, K;
    } made[] = {{"F2", 1.1, 0.25}, {"F3", 0.92, 0.45}, {"F4", 1.2, 0.6}};
    for (const auto& m : made) {
        SCOPED_TRACE(m.form);
        const nlohmann::json form = FormOf(network, m.form);
        // A wide tolerance: the forms' items are estimates, so the coefficients they were made
        // with are only approached, not met.
        EXPECT_NEAR(form["A"].get<double>(), m.A, 0.05);
        EXPECT_NEAR(form["K"].get<double>(), m.K, 0.05);
        EXPECT_GT(form["se"]["estimation"]["A"].get<double>(), 0.0);
        EXPECT_GT(form["se"]["anchors"]["A"].get<double>(), 0.0);
    }
    EXPECT_TRUE(dir.Exists("on_base/F4.csv"));
}

// The joint HB and SL criteria on the example's forms: every form at once from
// Haberman's start, near the coefficients the forms were made with, both SEs;
// a symmetric-free criterion, so the joint way moves Haberman's solution.
TEST(NetworkCommand, JointCriteriaLinkEveryFormAtOnce) {
    // The first of each pair is the method as the link file writes it, the second the name the
    // JSON record gives it.
    for (const auto& [method, name] : {std::pair{"HB", "haebara"}, std::pair{"SL", "stocking-lord"}}) {
        SCOPED_TRACE(method);
        ScratchDirectory dir;
        CopyExample("network", dir);
        std::string text = dir.Read("link.toml");
        text.replace(text.find("network = \"average\""), 19, "network = \"joint\"");
        // The copy is taken after the network key is changed and before the method is. The two
        // runs then differ in their method alone, and a difference in the results comes from that.
        std::string haberman = text;
        text.replace(text.find("method = \"SL\""), 13, std::string("method = \"") + method + "\"");
        haberman.replace(haberman.find("method = \"SL\""), 13, "method = \"haberman\"");
        dir.Write("joint.toml", text);
        ProcessResult result = RunLink(dir, {"joint.toml"});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        const nlohmann::json network = nlohmann::json::parse(dir.Read("network.json"));
        EXPECT_EQ(network["network"], "joint");
        EXPECT_EQ(network["method"], name);
        EXPECT_EQ(FormOf(network, "F1")["A"], 1.0);
        EXPECT_EQ(FormOf(network, "F1")["K"], 0.0);
        // The second run uses the same file name and writes network.json again, so the first
        // result has to be parsed before this point.
        dir.Write("joint.toml", haberman);
        result = RunLink(dir, {"joint.toml"});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        const nlohmann::json least = nlohmann::json::parse(dir.Read("network.json"));
        const struct {
            const char* form;
            double A, K;
        } made[] = {{"F2", 1.1, 0.25}, {"F3", 0.92, 0.45}, {"F4", 1.2, 0.6}};
        for (const auto& m : made) {
            SCOPED_TRACE(m.form);
            const nlohmann::json form = FormOf(network, m.form);
            EXPECT_NEAR(form["A"].get<double>(), m.A, 0.05);
            EXPECT_NEAR(form["K"].get<double>(), m.K, 0.05);
            // Equality would mean that the criterion returned Haberman's starting values without
            // moving from them.
            EXPECT_NE(form["A"], FormOf(least, m.form)["A"]);
            EXPECT_GT(form["se"]["estimation"]["A"].get<double>(), 0.0);
            EXPECT_GT(form["se"]["estimation"]["K"].get<double>(), 0.0);
            EXPECT_GT(form["se"]["anchors"]["A"].get<double>(), 0.0);
        }
    }
}

// The equating's errors from the item estimates: on a network of two forms
// those of the two-test link file, byte for byte; through a chain, every
// form's part adds (F4 -> F3 -> F1: F3's estimates move the equivalents
// through A and K alone).
TEST(NetworkCommand, EquatingErrorsThroughTheNetworkAddOverTheForms) {
    ScratchDirectory dir;
    CopyExample("network", dir);
    dir.Write("link.toml", "[from]\nitems = \"form2.csv\"\ncovariance = \"form2_cov.csv\"\nD = 1.7\n[to]\n"
                           "items = \"form1.csv\"\ncovariance = \"form1_cov.csv\"\nD = 1.7\n[link]\n"
                           "weights = \"quadrature\"\n[equate]\n[output]\nequating = \"link.csv\"\n");
    ASSERT_EQ(RunLink(dir, {"link.toml"}).exitStatus, 0);
    // The same two tables, covariances and settings as in link.toml, now as a network with F1 as
    // base, so that the two equating files can be compared byte for byte.
    dir.Write("two.toml", "base = \"F1\"\n[[forms]]\nid = \"F1\"\nitems = \"form1.csv\"\ncovariance = \"form1_cov.csv\"\n"
                          "D = 1.7\n[[forms]]\nid = \"F2\"\nitems = \"form2.csv\"\ncovariance = \"form2_cov.csv\"\nD = 1.7\n"
                          "[link]\nweights = \"quadrature\"\n[equate]\nfrom = \"F2\"\nto = \"F1\"\n[output]\n"
                          "equating = \"two.csv\"\n");
    ASSERT_EQ(RunLink(dir, {"two.toml"}).exitStatus, 0);
    EXPECT_EQ(dir.Read("two.csv"), dir.Read("link.csv"));
    // F4 as F1 by the chain, with the covariances of the forms named.
    auto run = [&](const std::vector<std::string>& withCovariance) {
        std::string text = "base = \"F1\"\n";
        // F2 is left out, which leaves F4 -> F3 -> F1 as the way to the base.
        for (const char* f : {"1", "3", "4"}) {
            text += std::string("[[forms]]\nid = \"F") + f + "\"\nitems = \"form" + f + ".csv\"\nD = 1.7\n";
            // The covariance line is added while this form's [[forms]] table is still open, so it
            // belongs to the form just written. A form not named gets none and counts as known
            // without error.
            if (std::find(withCovariance.begin(), withCovariance.end(), f) != withCovariance.end()) {
                text += std::string("covariance = \"form") + f + "_cov.csv\"\n";
            }
        }
        dir.Write("chain.toml", text + "[link]\nweights = \"quadrature\"\n[equate]\nfrom = \"F4\"\nto = \"F1\"\n"
                                       "[output]\njson = \"chain.json\"\n");
        const ProcessResult result = RunLink(dir, {"chain.toml"});
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        // The member is returned as a copy, since the parsed document is gone when the lambda
        // ends.
        return nlohmann::json::parse(dir.Read("chain.json"))["equating"];
    };
    const nlohmann::json all = run({"1", "3", "4"});
    // One run for each form with only that form's covariance. The forms' estimates are treated as
    // independent, so the squared errors of these runs should add up to that of the run with all
    // three: 0.03 and 0.04 would give 0.05.
    const nlohmann::json parts[3] = {run({"1"}), run({"3"}), run({"4"})};
    std::int32_t checked = 0;
    for (std::size_t s = 0; s < all["conversion"].size(); ++s) {
        for (const char* key : {"seTrueScore", "seObservedScore"}) {
            const nlohmann::json& row = all["conversion"][s];
            // Rows without this error, or with an error of zero, show nothing about the sum and
            // are not counted.
            if (!row.contains(key) || row[key].get<double>() == 0.0) continue;
            double sum = 0.0;
            for (const nlohmann::json& part : parts) {
                // The same index is the same score in every run, because the runs differ only in
                // their covariances and not in their items.
                const double se = part["conversion"][s][key].get<double>();
                sum += se * se;
            }
            const double se = row[key].get<double>();
            EXPECT_NEAR(se * se, sum, 1e-9 * sum) << "score " << s << " " << key;
            ++checked;
        }
    }
    // Keeps the test from passing when nearly every row was skipped; the count takes in both kinds
    // of score.
    EXPECT_GT(checked, 20);
    // F3's part is there: neither equated form's own.
    EXPECT_GT(parts[1]["conversion"][5]["seTrueScore"].get<double>(), 0.0);
}

TEST(NetworkCommand, FaultsOfANetworkFileAreRefusedAtTheirPlaceAndNothingIsWritten) {
    const std::string forms = Forms(4);
    const struct {
        const char* name;
        std::string file;
        // The exit codes follow sysexits.h: 64 for wrong usage, 65 for faulty input data, 66 for
        // an input that cannot be opened, 73 for an output that cannot be created.
        std::int32_t status;
        // Any part of the error text will do, since it is searched for. An empty message is found
        // in every text, so the last case checks the exit status and the absence of output alone.
        const char* message;
    } cases[] = {
        {"unknown key", "base = \"F1\"\nbse = 1\n" + forms, 65, "network.toml:2:1: unknown key 'bse' in the network file"},
        {"no base", forms, 65, "needs base = \"...\""},
        {"base names no form", "base = \"F9\"\n" + forms, 65, "network.toml:1:8: base names no form: 'F9'; the forms are F1, F2, F3, F4"},
        {"one form", "base = \"F1\"\n[[forms]]\nid = \"F1\"\nitems = \"form1.csv\"\n", 65, "at least two [[forms]]"},
        {"form without id", "base = \"F1\"\n[[forms]]\nitems = \"form1.csv\"\n" + forms, 65, "network.toml:2:1: [[forms]] needs id"},
        {"id no file can be named", "base = \"F1\"\n[[forms]]\nid = \"F/0\"\nitems = \"form1.csv\"\n" + forms, 65,
         "network.toml:3:6: a form's id names its carried table ID.csv: it may not hold /"},
        {"form given twice", "base = \"F1\"\n" + forms + "[[forms]]\nid = \"F2\"\nitems = \"form2.csv\"\n", 65,
         "network.toml:19:6: form F2 is given twice"},
        {"unknown key of a form", "base = \"F1\"\n[[forms]]\nid = \"F0\"\nitem = \"form1.csv\"\n" + forms, 65,
         "network.toml:4:1: unknown key 'item' in [[forms]] F0; did you mean 'items'?"},
        {"covariance of a form", "base = \"F1\"\n[[forms]]\nid = \"F0\"\nitems = \"form1.csv\"\ncovariance = \"cov.csv\"\n" + forms,
         65, "cov.csv:1:2: 'N01.q': item N01 is a 3PL item of form1.csv"},
        {"link of a form with itself", "base = \"F1\"\n" + forms + "[[links]]\nforms = [\"F2\", \"F2\"]\n", 65,
         "network.toml:19:9: a link joins two different forms"},
        {"link given twice", "base = \"F1\"\n" + forms + "[[links]]\nforms = [\"F2\", \"F1\"]\n[[links]]\nforms = [\"F1\", \"F2\"]\n",
         65, "network.toml:21:9: the link of F1 and F2 is given twice"},
        {"link's anchors not in its table", "base = \"F1\"\n" + forms + "[[links]]\nforms = [\"F2\", \"F1\"]\npairs = [[\"N07\", \"N99\"]]\n",
         65, "network.toml:20:10: anchor N99 is not in the FROM table form1.csv"},
        {"forms without shared ids", "base = \"F1\"\n" + forms + "[[links]]\nforms = [\"F4\", \"F1\"]\n", 65,
         "network.toml:18:1: forms F4 and F1 share no item id"},
        {"unknown way", "base = \"F1\"\n" + forms + "[link]\nnetwork = \"all\"\n", 65,
         "network.toml:19:11: unknown network 'all'; allowed: chain, average, joint"},
        {"joint symmetric", "base = \"F1\"\n" + forms + "[link]\nnetwork = \"joint\"\nmethod = \"SL\"\nsymmetric = true\n",
         65, "network.toml:21:13: network = \"joint\" compares each form with the common scale one way"},
        {"start of the joint way", "base = \"F1\"\n" + forms + "[link]\nnetwork = \"joint\"\nmethod = \"HB\"\nstart = [1.0, 0.0]\n",
         65, "network.toml:21:9: network = \"joint\" starts from Haberman's solution"},
        {"haberman in a chain", "base = \"F1\"\n" + forms + "[link]\nmethod = \"haberman\"\n", 65,
         "network.toml:19:10: method = \"haberman\" is the method of network = \"joint\""},
        {"paths of the joint way", "base = \"F1\"\n" + forms +
         "[link]\nnetwork = \"joint\"\nmethod = \"haberman\"\npaths = [[\"F2\", \"F1\"]]\n", 65,
         "network.toml:21:9: paths is a key of network = \"chain\" or \"average\""},
        {"weighted average", "base = \"F1\"\n" + forms + "[link]\nnetwork = \"average\"\nweighted = true\n", 65,
         "network.toml:20:12: weighted = true needs every form's covariance of its item estimates; form F1 has none"},
        {"weighted chain", "base = \"F1\"\n" + forms + "[link]\nweighted = false\n", 65,
         "network.toml:19:12: weighted is a key of network = \"average\" alone"},
        {"unknown key of [link]", "base = \"F1\"\n" + forms + "[link]\nmethd = \"SL\"\n", 65,
         "network.toml:19:1: unknown key 'methd' in [link]; did you mean 'method'?"},
        {"path not to the base", "base = \"F1\"\n" + forms + "[link]\npaths = [[\"F4\", \"F3\"]]\n", 65,
         "network.toml:19:10: a path must end at the base form F1"},
        {"path off the links", "base = \"F1\"\n" + forms + "[link]\npaths = [[\"F4\", \"F2\", \"F1\"]]\n", 65,
         "network.toml:19:10: the path steps from F4 to F2, which share no anchors"},
        {"two chains of a form", "base = \"F1\"\n" + forms + "[link]\npaths = [[\"F2\", \"F1\"], [\"F2\", \"F3\", \"F1\"]]\n", 65,
         "network.toml:19:24: a chain takes one path for each form; form F2 has two"},
        {"form reaching no base", "base = \"F1\"\n" + forms + "[[forms]]\nid = \"F5\"\nitems = \"other.csv\"\n", 65,
         "network.toml:18:1: form F5 shares anchors with no form linked to the base F1"},
        {"equate without to", "base = \"F1\"\n" + forms + "[equate]\nfrom = \"F4\"\n", 65,
         "network.toml:18:1: [equate] of a network needs to = \"...\""},
        {"equate key of a link file", "base = \"F1\"\n" + forms + "[equate]\nfrom = \"F4\"\nto = \"F1\"\nsynthetic = 1\n", 65,
         "network.toml:21:1: unknown key 'synthetic' in [equate]"},
        {"equating without equate", "base = \"F1\"\n" + forms + "[output]\nequating = \"e.csv\"\n", 65,
         "[output] equating needs an [equate] table"},
        {"output over an input", "base = \"F1\"\n" + forms + "[output]\nreport = \"form2.csv\"\n", 65,
         "network.toml:19:10: [output] report names the input form2.csv"},
        {"option over an input", "base = \"F1\"\n" + forms, 64, "option '--json' names the input form1.csv"},
        {"table missing", "base = \"F1\"\n" + forms + "[[forms]]\nid = \"F5\"\nitems = \"gone.csv\"\n", 66,
         "cannot open gone.csv"},
        {"not a folder", "base = \"F1\"\n" + forms + "[output]\nitems = \"form1.csv/x\"\n", 73, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        NetworkForms(dir);
        // Its items Z1 and Z2 are in no other form, which makes a form built on it unreachable
        // from the base.
        dir.Write("other.csv", "item,model,a,b\nZ1,2PL,1,0\nZ2,2PL,1,1\n");
        // Names a parameter, N01.q, that the 3PL item N01 does not have, for the case with a
        // faulty covariance.
        dir.Write("cov.csv", ",N01.q\nN01.q,1\n");
        dir.Write("network.toml", c.file);
        // A report is asked for in these runs so that there is an output whose absence can be
        // checked after the refusal.
        std::vector<std::string> arguments = {"network.toml", "--report", "report.txt"};
        // This case has a faultless network file, and its fault lies in the arguments. It is
        // picked by its name, so renaming the case in the table means changing the string here
        // too.
        if (std::string(c.name) == "option over an input") arguments = {"network.toml", "--json", "form1.csv"};
        const ProcessResult result = RunLink(dir, arguments);
        EXPECT_EQ(result.exitStatus, c.status) << result.errors;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_EQ(result.screen, "");
        EXPECT_FALSE(dir.Exists("report.txt"));
    }
}

TEST(NetworkCommand, FolderOfCarriedTablesIsMadeAndTakenAwayWhenNothingIsWritten) {
    ScratchDirectory dir;
    NetworkForms(dir);
    // The report cannot be created (its folder is missing): the run ends 73
    // and leaves no folder of its own behind.
    dir.Write("network.toml", "base = \"F1\"\n" + Forms(4) + "[output]\nitems = \"tables\"\nreport = \"gone/report.txt\"\n");
    // The same directory serves both runs, so the second also shows that the name tables is free
    // again after the failed one.
    EXPECT_EQ(RunLink(dir, {"network.toml"}).exitStatus, 73);
    EXPECT_FALSE(dir.Exists("tables"));
    dir.Write("network.toml", "base = \"F1\"\n" + Forms(4) + "[output]\nitems = \"tables\"\n");
    const ProcessResult result = RunLink(dir, {"network.toml"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    for (const char* form : {"F1", "F2", "F3", "F4"}) EXPECT_TRUE(dir.Exists(std::string("tables/") + form + ".csv"));
    // The base keeps its own scale, A = 1 and K = 0, so its carried table must come out byte for
    // byte as it was read.
    EXPECT_EQ(dir.Read("tables/F1.csv"), dir.Read("form1.csv"));
}
