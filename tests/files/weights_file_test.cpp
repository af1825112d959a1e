// The one reader of theta,weight tables, on rows in memory: columns by name in
// any case and order, a byte order mark skipped, and every fault placed at its
// line and the 1-based column of its cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/weights_file.h"

namespace {

AbilityWeights WeightsOf(const std::string& text) {
    CsvRows csv;
    ParseCsvText(text, "pop/w.csv", CsvDialect{}, csv);
    return WeightsOfRows(csv);
}

}  // namespace

TEST(WeightsOfRows, ReadsThetaAndWeightByNameInAnyCase) {
    // Row names in an unnamed first column, the columns in another order and
    // case, a byte order mark, CR LF, a blank line, a quoted cell, blanks around cells.
    const AbilityWeights weights =
        WeightsOf("\xEF\xBB\xBF\"\",Weight,density,THETA\r\n\"1\",0.25,x,-1\r\n\r\n\"2\", 0.5 ,y,\"0\"\r\n3,0.25,z,1.5e0\r\n");
    EXPECT_EQ(weights.theta, (std::vector<double>{-1.0, 0.0, 1.5}));
    EXPECT_EQ(weights.weight, (std::vector<double>{0.25, 0.5, 0.25}));
}

TEST(WeightsOfRows, FaultsNameTheirLineAndColumn) {
    struct Case {
        const char* name;
        const char* text;
        std::int64_t line;
        std::int64_t column;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"no weight column", "theta,w\n0,1\n", 1, 1, "no column weight"},
        {"a column named twice", "theta,weight,Theta\n0,1,2\n", 1, 3, "named twice (first in column 1)"},
        {"a header alone", "theta,weight\n", 1, 1, "gives 0 points; at least two"},
        {"one point", "theta,weight\n0,1\n", 2, 1, "gives 1 point; at least two"},
        {"an empty file", "", 1, 1, "empty"},
        {"not a number", "theta,weight\n0,1\n1, 2x\n", 3, 2, "'2x', which is not a finite number"},
        {"not finite", "theta,weight\ninf,1\n0,1\n", 2, 1, "'inf', which is not a finite number"},
        {"an empty cell", "theta,weight\n0,\n1,1\n", 2, 2, "the point has no weight"},
        {"a negative weight", "theta,weight\n0,1\n1,-0.5\n", 3, 2, "negative"},
        {"a short row", "theta,weight\n0,1\n7\n", 3, 2, "none in the column weight"},
        {"weights that sum to 0", "theta,weight\n0,0\n1,0\n", 1, 2, "sum to 0"},
        {"weights that sum below the smallest normal", "theta,weight\n0,1e-310\n1,0\n", 1, 2,
         "below the smallest normal double"},
        {"an unclosed quote", "theta,weight\n0,\"1\n", 2, 2, "not closed"},
        {"a stray quote", "theta,weight\n0,1\"x\n", 2, 2, "is not a CSV file"},
        {"CR-only lines", "theta,weight\r0,1\r1,x\r", 3, 2, "'x', which is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WeightsOf(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const LinkFileError& error) {
            EXPECT_EQ(error.file, "pop/w.csv");
            EXPECT_EQ(error.line, c.line);
            EXPECT_EQ(error.column, c.column);
            EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
        }
    }
}
