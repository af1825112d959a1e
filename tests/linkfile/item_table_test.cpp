// Item tables read from rows in memory (as a data frame's would be): the
// slope-intercept layout converted to the items' own parameters, each row's
// model from the cells it fills, and the faults of either layout placed at
// their row and 1-based column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linkfile/link_file.h"

namespace {

// An empty model leaves the choice to the cells each row fills; a name such as GRM holds for every
// row. Faults leave as exceptions for the caller to catch.
ItemTable Read(const std::string& text, ParameterLayout layout, const std::string& model = "") {
    TestSection section;
    // Only a name for error messages: the rows come from text, and no file called items is opened.
    section.itemsFile = "items";
    section.layout = layout;
    section.model = model;
    ItemTable table;
    // The rows must be parsed first, because ReadItemRows takes them from table.csv and adds the
    // items to the same table.
    ParseCsvText(text, "items", CsvDialect{}, table.csv);
    ReadItemRows(section, table);
    return table;
}

}  // namespace

TEST(ItemRows, SlopeInterceptRowsBecomeTheItemsOfTheirModels) {
    // The first header name is empty, as for a data frame's row names, and d0 stands last, so
    // cells must be found by name and not by place. P1 and N1 fill the same cells; their values
    // decide, since scores 0, 1, 2 are a GPCM's and 0, 0.5, 2 are not. The numbers divide exactly
    // in binary, which allows the equality checks below.
    const ItemTable table = Read(
        ",a1,d,g,u,d1,d2,ak0,ak1,ak2,d0\n"
        "R1,NA,0.5,NA,NA,NA,NA,NA,NA,NA,NA\n"    // Rasch: d alone
        "T1,1.25,0.625,0.2,1,NA,NA,NA,NA,NA,NA\n" // 3PL: b = -d / a1
        "G1,2,NA,NA,NA,1,-1,NA,NA,NA,NA\n"        // GRM: b_k = -d_k / a1
        "P1,2,NA,NA,NA,1,0.5,0,1,2,0\n"           // GPCM: b_k = -(d_k - d_(k-1)) / a1
        "N1,2,NA,NA,NA,0.25,-1,0,0.5,2,0.75\n",   // NRM: a_k = a1 ak_k, c_k = d_(k-1)
        ParameterLayout::SlopeIntercept);
    ASSERT_EQ(table.items.size(), 5u);
    const MixedItem& rasch = table.items[0];
    EXPECT_EQ(rasch.model, ItemModel::OnePL);
    EXPECT_EQ(rasch.a, 1.0);
    EXPECT_EQ(rasch.b, std::vector<double>{-0.5});
    // R1 has NA in a1, so its slope of 1 was supplied and not read, and the table records that.
    EXPECT_TRUE(table.impliedSlope[0]);
    const MixedItem& three = table.items[1];
    EXPECT_EQ(three.model, ItemModel::ThreePL);
    EXPECT_EQ(three.b, std::vector<double>{-0.5});
    EXPECT_EQ(three.c, 0.2);
    EXPECT_EQ(table.items[2].model, ItemModel::GRM);
    EXPECT_EQ(table.items[2].b, (std::vector<double>{-0.5, 0.5}));
    EXPECT_EQ(table.items[3].model, ItemModel::GPCM);
    // From d0 = 0, d1 = 1, d2 = 0.5 and a1 = 2: -(1 - 0) / 2 = -0.5 and -(0.5 - 1) / 2 = 0.25. The
    // steps need not rise, unlike GRM boundaries.
    EXPECT_EQ(table.items[3].b, (std::vector<double>{-0.5, 0.25}));
    EXPECT_EQ(table.items[4].model, ItemModel::NRM);
    // a1 = 2 times the scores 0, 0.5 and 2.
    EXPECT_EQ(table.items[4].slopes, (std::vector<double>{0.0, 1.0, 4.0}));
    EXPECT_EQ(table.items[4].intercepts, (std::vector<double>{0.75, 0.25, -1.0}));
    for (bool fromCells : table.modelFromCells) EXPECT_TRUE(fromCells);
}

TEST(ItemRows, FaultsOfEitherLayoutArePlaced) {
    struct Case {
        const char* name;
        ParameterLayout layout;
        const char* model;   // the section's
        const char* text;
        std::int64_t line;
        std::int64_t column;
        const char* says;
    };
    const ParameterLayout irt = ParameterLayout::Irt;
    const ParameterLayout si = ParameterLayout::SlopeIntercept;
    const std::vector<Case> cases = {
        {"cells of two models", si, "", "item,a1,d,d1\nI1,1,0.5,0.2\n", 2, 1, "of more than one model"},
        {"a GPCM score that is not k", si, "GPCM", "item,a1,ak0,ak1,d0,d1\nI1,1,0,1.5,0,1\n", 2, 4,
         "scores category k by ak_k = k, and ak1 is 1.5 (other scores are NRM)"},
        {"graded intercepts that rise", si, "GRM", "item,a1,d1,d2\nI1,1,-1,1\n", 2, 4,
         "GRM intercepts must decrease: d2 is not below d1"},
        {"a 3PL without its g", si, "3PL", "item,a1,d,g\nI1,1,0.5,NA\n", 2, 4,
         "model 3PL needs its lower asymptote in cell g (0 is not assumed)"},
        {"a 3PL without a c column", irt, "3PL", "item,a,b\nI1,1,0.5\n", 2, 1, "the header has no column c or g"},
        {"d in the IRT layout", irt, "2PL", "item,a,b,d\nI1,1,0.5,1\n", 1, 4, "the scaling constant is D"},
        {"a scaling constant of 0", si, "2PL", "item,a1,d,D\nI1,1,0.5,0\n", 2, 4, "the scaling constant D must be above 0"},
        {"a second slope", si, "2PL", "item,a1,a2,d\nI1,1,1,0.5\n", 1, 3, "unknown column 'a2'; did you mean 'a1'?"},
        {"a column named twice", irt, "2PL", "item,a,A,b\nI1,1,1,0.5\n", 1, 3, "column A is named twice (first in column 2)"},
        {"a guess that is not neutral", si, "2PL", "item,a1,d,g\nI1,1,0.5,0.1\n", 2, 4,
         "does not use cell g; leave it empty or NA (or 0)"},
        {"an upper asymptote below 1", si, "", "item,a1,d,g,u\nI1,1,0.5,0,0.9\n", 2, 5, "u other than 1"},
        {"no parameter", irt, "", "item,a,b\nI1,,\n", 2, 1, "the row fills no parameter cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Read(c.text, c.layout, c.model);
            // Not fatal, so one wrongly accepted table does not hide the results of the cases
            // after it.
            ADD_FAILURE() << "accepted";
        } catch (const LinkFileError& error) {
            EXPECT_EQ(error.file, "items");
            EXPECT_EQ(error.line, c.line);
            EXPECT_EQ(error.column, c.column);
            EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
        }
    }
}

TEST(ItemRows, CarriedSlopeInterceptCellsAreCheckedInTheirOwnLayout) {
    // d* = d - a1 K / A: 1.5e308 + 1e308 is past the largest double, at d's cell.
    const ItemTable table = Read("item,a1,d\nI1,1,0.5\nI2,1,1.5e308\n", ParameterLayout::SlopeIntercept, "2PL");
    // Carries I1 with A = 2 and K = -0.5: a1 becomes 1 / 2 = 0.5 and d becomes 0.5 - 1 * (-0.5) /
    // 2 = 0.75. The cells come back under the names of the slope-intercept layout, not as a and b.
    const std::vector<CarriedCell> cells = CarriedCells(table, 0, 2.0, -0.5);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].name, "a1");
    EXPECT_EQ(cells[0].value, 0.5);
    EXPECT_EQ(cells[1].name, "d");
    EXPECT_EQ(cells[1].value, 0.75);
    try {
        CheckCarriedItems(table, 1.0, -1e308);
        ADD_FAILURE() << "accepted";
    } catch (const LinkFileError& error) {
        EXPECT_EQ(error.line, 3);
        EXPECT_EQ(error.column, 3);
        // rfind from position 0 can match only at the start, so the message has to begin with the
        // item and the name of the cell, d and not b.
        EXPECT_EQ(error.message.rfind("item I2: d carried onto the TO scale", 0), 0u) << error.message;
    }
}
