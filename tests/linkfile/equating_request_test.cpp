// The [equate] table: its defaults, every kind of population, weights files
// beside the link file, and each bad request refused at its line and column.
#include <gtest/gtest.h>

#include <string>
#include <toml++/toml.h>
#include <vector>

#include "linkfile/equating_request.h"
#include "linkfile/link_file.h"
#include "support/process_run.h"

namespace {

using testsupport::ScratchDirectory;

// The request of the [equate] table of text, as the link file dir/link.toml.
EquatingRequest Read(const ScratchDirectory& dir, const std::string& text) {
    // The text is parsed from memory and link.toml is not written here. Its path still matters:
    // the tests expect it as the file of a refused request, and weights files are looked up beside
    // it.
    const std::string linkFile = (dir / "link.toml").string();
    const toml::table file = toml::parse(text, linkFile);
    // as_table() gives a null pointer when the text makes no equate table, so each text must hold
    // [equate] or a subtable such as [equate.to_population], which makes the parent table by
    // itself.
    return ReadEquatingRequest(*file["equate"].as_table(), linkFile);
}

TEST(ReadEquatingRequest, DefaultsAreBothEquatingsOnStandardNormalPopulations) {
    ScratchDirectory dir;
    const EquatingRequest request = Read(dir, "[equate]\n");
    EXPECT_TRUE(request.trueScore);
    EXPECT_TRUE(request.observedScore);
    EXPECT_EQ(request.syntheticWeight, 0.5);
    // The request keeps the position of its [equate] header, here the first character of the text.
    // A fault of the table as a whole, such as asking for no equating, is expected at the header
    // too.
    EXPECT_EQ(request.line, 1);
    EXPECT_EQ(request.column, 1);
    for (const PopulationRequest* population : {&request.toPopulation, &request.fromPopulation}) {
        EXPECT_EQ(population->kind, PopulationKind::Normal);
        // Fatal on a wrong size, because the lines below index the points. 41 points over [-4, 4]
        // are 8 / 40 = 0.2 apart, so index 20 is the middle one and must be exactly 0.
        ASSERT_EQ(population->weights.theta.size(), 41u);
        EXPECT_EQ(population->weights.theta.front(), -4.0);
        EXPECT_EQ(population->weights.theta[20], 0.0);
        EXPECT_EQ(population->weights.theta.back(), 4.0);
    }
}

TEST(ReadEquatingRequest, EveryKindOfPopulationWithAWeightsFileBesideTheLinkFile) {
    ScratchDirectory dir;
    std::filesystem::create_directory(dir / "pop");
    dir.Write("pop/to.csv", "theta,weight\n-1,1\n0,2\n1,1\n");
    // Only true_score is switched off, so observed_score has to keep its default of true. The two
    // populations take different kinds, which shows that neither one's settings leak into the
    // other.
    const EquatingRequest request = Read(dir,
                                         "[equate]\n"
                                         "true_score = false\n"
                                         "synthetic_weight = 1\n"
                                         "[equate.to_population]\n"
                                         "weights = \"pop/to.csv\"\n"
                                         "[equate.from_population]\n"
                                         "weights = \"quadrature\"\n"
                                         "points = 7\n"
                                         "mean = 0.5\n"
                                         "sd = 2\n");
    EXPECT_FALSE(request.trueScore);
    EXPECT_TRUE(request.observedScore);
    // The file says 1, a TOML integer, which must be taken as a number all the same. It is also
    // the upper end of the allowed range, so the bound is inclusive.
    EXPECT_EQ(request.syntheticWeight, 1.0);
    EXPECT_EQ(request.toPopulation.kind, PopulationKind::File);
    // The request keeps the name as the link file spells it, not the path it was resolved to.
    EXPECT_EQ(request.toPopulation.file, "pop/to.csv");
    // The weights stay as the file gives them: 1, 2, 1 is not rescaled to a sum of 1.
    EXPECT_EQ(request.toPopulation.weights.weight, (std::vector<double>{1.0, 2.0, 1.0}));
    EXPECT_EQ(request.fromPopulation.kind, PopulationKind::Quadrature);
    EXPECT_EQ(request.fromPopulation.weights.theta.size(), 7u);
    // With 7 points the middle one, index 3, falls on the mean of 0.5. The points are computed,
    // hence a tolerance instead of equality.
    EXPECT_NEAR(request.fromPopulation.weights.theta[3], 0.5, 1e-14);

    // No weights key, so this is the normal kind. Five points over [-2, 2] are 4 / 4 = 1 apart,
    // and the mean of 1 does not shift them: range alone places the points.
    const EquatingRequest normal = Read(dir, "[equate.to_population]\npoints = 5\nrange = [-2, 2]\nmean = 1\nsd = 0.5\n");
    EXPECT_EQ(normal.toPopulation.weights.theta, (std::vector<double>{-2.0, -1.0, 0.0, 1.0, 2.0}));
    EXPECT_EQ(normal.toPopulation.sd, 0.5);
}

TEST(ReadEquatingRequest, BadRequestsAreRefusedAtTheirLineAndColumn) {
    // says is a part of the expected message, so a case pins the wording that matters and leaves
    // the rest free.
    struct Case {
        const char* text;
        std::int64_t line;
        std::int64_t column;
        const char* says;
    };
    // The column tells what is at fault. An unknown or unusable key is placed at the key, column
    // 1; a bad value at the value, so direction = puts it at column 13; a fault of a whole table
    // at its header. The mean beside w.csv must be refused though no such file is written here. In
    // the last case the nearest point, 4, lies 996 / 0.01 = 99600 SDs from the mean, so each
    // weight underflows to 0.
    const std::vector<Case> cases = {
        {"[equate]\nsynthetc_weight = 0.5\n", 2, 1, "unknown key 'synthetc_weight' in [equate]; did you mean "
                                                    "'synthetic_weight'? allowed: direction, true_score, "
                                                    "observed_score, synthetic_weight, to_population, "
                                                    "from_population"},
        {"[equate]\ndirection = \"y_to_x\"\n", 2, 13, "direction must be \"from_to\" (FROM scores as TO scores) or "
                                                     "\"to_from\""},
        {"[equate]\ndirection = 1\n", 2, 13, "direction must be"},
        {"[equate.to_population]\nmaen = 0\n", 2, 1, "in [equate.to_population]; did you mean 'mean'? allowed: "
                                                    "weights, points, range, mean, sd"},
        {"[equate]\nsynthetic_weight = 1.5\n", 2, 20, "synthetic_weight must be from 0 to 1"},
        {"[equate]\nsynthetic_weight = -0.1\n", 2, 20, "synthetic_weight must be from 0 to 1"},
        {"[equate]\nsynthetic_weight = nan\n", 2, 20, "must be a finite number"},
        {"[equate]\nsynthetic_weight = \"half\"\n", 2, 20, "must be a number"},
        {"[equate]\ntrue_score = 1\n", 2, 14, "true_score must be true or false"},
        {"\n[equate]\ntrue_score = false\nobserved_score = false\n", 2, 1, "asks for no equating"},
        {"[equate.from_population]\nsd = 0\n", 2, 6, "sd must be above 0"},
        {"[equate.from_population]\nmean = -inf\n", 2, 8, "mean must be a finite number"},
        {"[equate.to_population]\npoints = 1\n", 2, 10, "from 2 to 10000 for normal"},
        {"[equate.to_population]\npoints = 2.5\n", 2, 10, "must be a whole number"},
        {"[equate.to_population]\nweights = \"quadrature\"\npoints = 201\n", 3, 10, "from 1 to 200 for quadrature"},
        {"[equate.to_population]\nrange = [1, -1]\n", 2, 9, "low below high"},
        {"[equate.to_population]\nrange = [1]\n", 2, 9, "must be [low, high]"},
        {"[equate.to_population]\nweights = \"quadrature\"\nrange = [-3, 3]\n", 3, 1, "range does nothing with quadrature weights"},
        {"[equate.to_population]\nweights = \"w.csv\"\nmean = 0\n", 3, 1, "a weights file gives its own"},
        {"[equate.to_population]\nweights = 3\n", 2, 11, "\"normal\", \"quadrature\" or the name of a CSV file"},
        {"[equate]\nto_population = 5\n", 2, 17, "must be a table"},
        {"[equate]\n[equate.from_population]\nmean = 1000\nsd = 0.01\n", 2, 1, "are 0 at every point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new directory for each case, so that no file of one can satisfy another.
        ScratchDirectory dir;
        try {
            Read(dir, c.text);
            // Not fatal, so the remaining cases still run. An exception of another type is not
            // caught below and would end the test at this case.
            ADD_FAILURE() << "accepted";
        } catch (const LinkFileError& error) {
            EXPECT_EQ(error.file, (dir / "link.toml").string());
            EXPECT_EQ(error.line, c.line);
            EXPECT_EQ(error.column, c.column);
            EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
        }
    }
}

TEST(ReadEquatingRequest, FaultsOfAWeightsFileNameThatFile) {
    ScratchDirectory dir;
    dir.Write("w.csv", "theta,weight\n0,1\n1,-2\n");
    try {
        Read(dir, "[equate.from_population]\nweights = \"w.csv\"\n");
        ADD_FAILURE() << "accepted";
    } catch (const LinkFileError& error) {
        EXPECT_EQ(error.file, (dir / "w.csv").string());
        EXPECT_EQ(error.line, 3);
        // In a CSV file the column counts fields, not characters: the -2 starts at character 3 but
        // is field 2.
        EXPECT_EQ(error.column, 2);
    }
    // A file that is not there has no line or column to report, so only the type of the exception
    // is checked.
    EXPECT_THROW(Read(dir, "[equate.from_population]\nweights = \"missing.csv\"\n"), LinkInputError);
}

}  // namespace
