// The writers of an equating on a hand-filled result: the CSV byte for byte,
// the report section's rows and widths, the JSON's keys, nulls and exact
// doubles, and where the SVG panel puts its series.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "writers/equating_panel.h"
#include "writers/equating_tables.h"

namespace {

// FROM scores 0 ... 3 onto TO scores 0 ... 4: score 0 by the linear rule, 1 through
// theta, 2 unreachable, 3 the maximum.
EquatingResult HandFilled() {
    EquatingResult result;
    // This is the TO population's share. The FROM population gets the rest, so the report must say
    // 0.25 and 0.75.
    result.request.syntheticWeight = 0.25;
    result.request.toPopulation.weights = NormalAbilityWeights(5, -2.0, 2.0, 0.0, 1.0);
    result.request.fromPopulation.kind = PopulationKind::Quadrature;
    result.request.fromPopulation.weights = QuadratureAbilityWeights(3, 0.0, 1.0);
    result.A = 1.1;
    result.K = -0.2;
    // The maxima fix the lengths of the lists below: scores 0 to 3 need four entries per FROM
    // list, and scores 0 to 4 need five in the TO distribution.
    result.fromMaximum = 3;
    result.toMaximum = 4;
    result.fromAsymptoteSum = 0.6;
    result.toAsymptoteSum = 0.3;
    result.trueScoreRule = {TrueScoreRule::Linear, TrueScoreRule::Theta, TrueScoreRule::Unreachable,
                            TrueScoreRule::Maximum};
    // NaN marks a value that does not exist. Score 1 alone went through theta, so the other three
    // have none, even where a true-score equivalent was found.
    result.theta = {NAN, -0.25, NAN, NAN};
    // 1.0 / 3.0 has no short decimal form, so it shows whether a writer keeps enough digits for
    // the double to read back exactly.
    result.trueScore = {0.5, 1.0 / 3.0, NAN, 4.0};
    // Score 2 has an observed-score equivalent although its true score is unreachable, so a writer
    // must blank single cells and keep the row.
    result.observedScore = {-0.3, 1.1, 2.75, 3.9};
    result.fromDistribution = {0.1, 0.2, 0.3, 0.4};
    result.toDistribution = {0.1, 0.1, 0.2, 0.2, 0.4};
    // The means agree with the distributions above: 0.2 + 0.6 + 1.2 = 2.0 for FROM, and 0.1 + 0.4
    // + 0.6 + 1.6 = 2.7 for TO.
    result.fromMoments = {2.0, 1.0, -0.6, 2.2};
    result.toMoments = {2.7, 1.4, -0.7, 2.3};
    // The third moment, the skewness, is missing here: the text table prints NaN for it, while the
    // JSON leaves its key out.
    result.equatedMoments = {2.6, 1.3, NAN, 2.1};
    return result;
}

TEST(EquatingCsv, OneRowPerFromScoreWithShortestDecimalsAndEmptyCells) {
    EquatingResult result = HandFilled();
    // Comparing the whole string also fixes the column order, the final newline and the number
    // form: 4.0 is written as 4, and a NaN as nothing between its commas.
    EXPECT_EQ(EquatingCsv(result),
              "score,theta,trueScore,trueScoreRule,observedScore,fromProbability\n"
              "0,,0.5,linear,-0.3,0.1\n"
              "1,-0.25,0.3333333333333333,theta,1.1,0.2\n"
              "2,,,unreachable,2.75,0.3\n"
              "3,,4,maximum,3.9,0.4\n");
    // Without true-score equating the theta and rule columns go along with the score. An rfind at
    // position 0 that returns 0 means "starts with".
    result.request.trueScore = false;
    EXPECT_EQ(EquatingCsv(result).rfind("score,observedScore,fromProbability\n0,-0.3,0.1\n", 0), 0u);
    result.request.trueScore = true;
    // The probability column belongs to observed-score equating and leaves with it. True score is
    // switched back on first, or no equivalent would remain to write.
    result.request.observedScore = false;
    EXPECT_EQ(EquatingCsv(result).rfind("score,theta,trueScore,trueScoreRule\n0,,0.5,linear\n", 0), 0u);
    // TO scores as FROM scores: one row per TO score, with g(y).
    result.request.observedScore = true;
    // In this direction the rows run over the TO scores 0 to 4, so each per-score list needs a
    // fifth entry; the pushes below add it. The TO distribution has five already.
    result.request.direction = EquatingDirection::ToFrom;
    result.trueScoreRule.push_back(TrueScoreRule::Maximum);
    result.theta.push_back(NAN);
    result.trueScore.push_back(3.0);
    result.observedScore.push_back(3.2);
    const std::string toFrom = EquatingCsv(result);
    EXPECT_EQ(toFrom.rfind("score,theta,trueScore,trueScoreRule,observedScore,toProbability\n0,,0.5,linear,-0.3,0.1\n",
                           0),
              0u);
    // The new last row takes 0.4 from the fifth entry of the TO distribution; the FROM
    // distribution has no entry for score 4.
    EXPECT_NE(toFrom.find("\n4,,3,maximum,3.2,0.4\n"), std::string::npos) << toFrom;
}

TEST(EquatingReportSection, TableRowsMomentsAndWidth) {
    const std::string text = EquatingReportSection(HandFilled(), 7);
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 100u) << "[" << line << "]";
        rows.push_back(line);
    }
    // Guards the fixed indexes below, which would read past the end of a section that came out too
    // short.
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "7. Equating: FROM raw scores on the TO raw-score scale");
    // The underline must be as long as the heading, whatever section number was passed in.
    EXPECT_EQ(rows[2], std::string(rows[1].size(), '-'));
    // Compares whole rows, so column positions, padding and trailing blanks count as well, which a
    // search for a part of the text would miss.
    auto has = [&](const std::string& wanted) {
        for (const std::string& row : rows) {
            if (row == wanted) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("Score       theta  true score  rule           observed        f(x)"));
    EXPECT_TRUE(has("    0                0.500000  linear        -0.300000  1.0000e-01"));
    EXPECT_TRUE(has("    1   -0.250000    0.333333  theta          1.100000  2.0000e-01"));
    EXPECT_TRUE(has("    2                          unreachable    2.750000  3.0000e-01"));
    EXPECT_TRUE(has("    3                4.000000  maximum        3.900000  4.0000e-01"));
    EXPECT_TRUE(has("e(x)      2.600000    1.300000         NaN    2.100000"));
    EXPECT_NE(text.find("0.25 x TO population + 0.75 x FROM population"), std::string::npos);
    EXPECT_NE(text.find("Gauss-Hermite quadrature, 3 points, for mean 0, sd 1"), std::string::npos);
    EXPECT_NE(text.find("sum of the FROM asymptotes (0.6000)"), std::string::npos);
}

TEST(EquatingJson, RowsHoldOnlyTheValuesThereAreAsExactDoubles) {
    using json = nlohmann::json;
    // Going through dump and parse tests the numbers as written to text, not the doubles still in
    // memory.
    const json full = json::parse(EquatingJson(HandFilled()).dump());
    const json& rows = full["conversion"];
    ASSERT_EQ(rows.size(), 4u);
    // The whole row is compared, so a "theta" key holding null would fail: a value that does not
    // exist has no key at all.
    EXPECT_EQ(rows[0], json::parse(R"({"score": 0, "trueScore": 0.5, "trueScoreRule": "linear",
                                       "observedScore": -0.3, "fromProbability": 0.1})"));
    EXPECT_EQ(rows[1]["theta"].get<double>(), -0.25);
    // Compared without a tolerance: the written digits must read back as the very same double.
    EXPECT_EQ(rows[1]["trueScore"].get<double>(), 1.0 / 3.0);
    EXPECT_EQ(rows[2], json::parse(R"({"score": 2, "trueScoreRule": "unreachable", "observedScore": 2.75,
                                       "fromProbability": 0.3})"));
    EXPECT_FALSE(rows[3].contains("theta"));
    EXPECT_EQ(full["from"]["distribution"].size(), 4u);
    EXPECT_EQ(full["to"]["distribution"].size(), 5u);
    EXPECT_EQ(full["to"]["moments"]["mean"].get<double>(), 2.7);
    EXPECT_FALSE(full["equated"]["moments"].contains("skewness"));
    EXPECT_EQ(full["from"]["population"]["weights"], "quadrature");
    // Five thetas, because the fixture asked for five points from -2 to 2.
    EXPECT_EQ(full["to"]["population"]["theta"].size(), 5u);
    EXPECT_EQ(full["syntheticWeight"].get<double>(), 0.25);
    EXPECT_EQ(full["trueScore"], true);

    EquatingResult trueOnly = HandFilled();
    // Without observed-score equating, the rows lose the observed score and the probability, and
    // the distributions and the equated moments disappear from the object.
    trueOnly.request.observedScore = false;
    const json partial = json::parse(EquatingJson(trueOnly).dump());
    EXPECT_EQ(partial["observedScore"], false);
    EXPECT_EQ(partial["conversion"][0], json::parse(R"({"score": 0, "trueScore": 0.5, "trueScoreRule": "linear"})"));
    EXPECT_FALSE(partial["from"].contains("distribution"));
    EXPECT_FALSE(partial.contains("equated"));
}

// The points of each polyline of class name in svg, in order.
std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string& svg, const std::string& name) {
    std::vector<std::vector<std::pair<double, double>>> lines;
    // The class name has to end at its closing quote, so asking for "true-score" does not also
    // pick up "true-score-difference".
    const std::regex polyline("<polyline class=\"" + name + "\"[^>]* points=\"([^\"]*)\"");
    const std::regex point("(-?[0-9.]+),(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it) {
        // The regex iterators point into this string, so it needs a name and must outlive the
        // inner loop; begin and end must also come from the same string.
        const std::string points = (*it)[1];
        // Added before any point is read, so a polyline without points still counts as a line.
        lines.emplace_back();
        for (auto p = std::sregex_iterator(points.begin(), points.end(), point); p != std::sregex_iterator(); ++p) {
            lines.back().emplace_back(std::stod((*p)[1]), std::stod((*p)[2]));
        }
    }
    return lines;
}

TEST(EquatingSvgPanel, SeriesInsideTheBoxBrokenWhereThereIsNoEquivalent) {
    const PlotBox box{40.0, 1000.0, 880.0, 420.0};
    const std::string svg = EquatingSvgPanel(HandFilled(), box, 4);
    // Drawing the same result twice must give the same bytes.
    EXPECT_EQ(svg, EquatingSvgPanel(HandFilled(), box, 4));
    EXPECT_EQ(svg.rfind("<g class=\"equating\">", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 5), "</g>\n");
    // The unreachable score 2 breaks the true-score line: scores 0 and 1 a line,
    // score 3 alone a dot.
    const auto trueLines = Polylines(svg, "true-score");
    // Counts are asserted before indexing, since a missing series would leave the list empty.
    ASSERT_EQ(trueLines.size(), 1u);
    EXPECT_EQ(trueLines[0].size(), 2u);
    EXPECT_NE(svg.find("<circle class=\"true-score\""), std::string::npos);
    const auto observed = Polylines(svg, "observed-score");
    const auto identity = Polylines(svg, "identity");
    const auto observedDifference = Polylines(svg, "observed-score-difference");
    ASSERT_EQ(observed.size(), 1u);
    ASSERT_EQ(identity.size(), 1u);
    ASSERT_EQ(observedDifference.size(), 1u);
    // All four scores have an observed equivalent, score 2 included, so this line is not broken.
    ASSERT_EQ(observed[0].size(), 4u);
    // The difference series are held to the same box, so both the upper and the lower plot have to
    // fit inside it.
    for (const auto& lines : {trueLines, observed, identity, observedDifference, Polylines(svg, "true-score-difference")}) {
        for (const auto& line : lines) {
            for (const auto& [x, y] : line) {
                EXPECT_GE(x, box.left);
                EXPECT_LE(x, box.left + box.width);
                EXPECT_GE(y, box.top);
                EXPECT_LE(y, box.top + box.height);
            }
        }
    }
    for (std::size_t x = 0; x < 4; ++x) {
        // Same scores, same horizontal places; a larger equivalent stands higher.
        EXPECT_EQ(observed[0][x].first, identity[0][x].first);
        EXPECT_EQ(observed[0][x].first, observedDifference[0][x].first);
        if (x > 0) {
            // SVG's y grows downwards, so a larger equivalent has a smaller y. The equivalents
            // -0.3, 1.1, 2.75 and 3.9 rise at each step.
            EXPECT_LT(observed[0][x].second, observed[0][x - 1].second);
        }
    }
    // Score 1: the observed equivalent 1.1 is above the identity; score 3: 3.9 is too,
    // and its difference 0.9 the largest, so highest in the lower plot.
    EXPECT_LT(observed[0][1].second, identity[0][1].second);
    // The differences from the identity are -0.3, 0.1, 0.75 and 0.9.
    for (std::size_t x = 0; x < 3; ++x) EXPECT_GT(observedDifference[0][x].second, observedDifference[0][3].second);
}

}  // namespace

TEST(EquatingSvgPanel, AxesEndAtTheTestsMaximumScores) {
    // Scores 0 ... 37 on both tests: round axes would run on to 40.
    EquatingResult result = HandFilled();
    result.fromMaximum = 37;
    result.toMaximum = 37;
    // Scores 0 to 37 make 38 entries, so the per-score lists are refilled to match the new maxima.
    result.trueScoreRule.assign(38, TrueScoreRule::Theta);
    result.theta.assign(38, 0.0);
    result.trueScore.clear();
    // The last equivalent is 0.5 + 0.97 x 37 = 36.39, so no value in the data calls for an axis up
    // to 40.
    for (int x = 0; x <= 37; ++x) result.trueScore.push_back(0.5 + 0.97 * x);
    result.observedScore = result.trueScore;
    const std::string svg = EquatingSvgPanel(result, PlotBox{40.0, 1000.0, 880.0, 420.0}, 4);
    // Finding 30 shows that the tens are labelled; without this check, a panel with no labels at
    // all would pass the next one.
    EXPECT_NE(svg.find(">30</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">40</text>"), std::string::npos);
}
