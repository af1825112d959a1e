// The format syntax: what is accepted, where a syntax error is reported, and the
// reversion point the parser chooses.
#include <gtest/gtest.h>

#include "recordio/record_format.h"

namespace {

// Offsets count from 0 in the original text and include its blanks.
struct SyntaxCase {
    std::string text;
    std::int32_t errorOffset;   // -1: accepted
};

TEST(ParseRecordFormat, AcceptsAndRejectsWithErrorOffset) {
    // An error is placed at the first non-blank character that cannot continue the format: in "(I3
    // I4)" that is the second I, at offset 4. A missing parenthesis is reported at the end of the
    // text, after any trailing blanks, and a number out of range at its first digit.
    const std::vector<SyntaxCase> cases = {
        // Accepted: leading blanks, text after the final parenthesis, blanks
        // anywhere outside text, either case, optional commas.
        {"   (3F8.3)   and whatever follows )(", -1},
        {"(3f8.3,1x,a,i2,bz,bn,sp,ss,s,t5,tl2,tr3)", -1},
        {"( 1 0 F 8 . 3 , 2 X )", -1},
        {"(I3/I4:F5.1//2/:)", -1},
        {"(1PF8.3,-2P3E10.2,+0P,D9.1,G8.2)", -1},
        {"(1P 2F8.3)", -1},
        {"('IT''S',\"A\"\"B\",'(,)')", -1},
        {"(X,A)", -1},
        {"()", -1},
        {"(2(I3,(F5.1)),A)", -1},
        // Rejected, at the character where the syntax breaks.
        {"", 0},
        {"     ", 5},
        {"3F8.3", 0},
        {"(3F8.3", 6},
        {"(3F8.3         ", 15},
        {"(2(I3)", 6},
        {"(I3 I4)", 4},
        {"((I3)I4)", 5},
        {"(1PI3)", 3},
        {"(I3,)", 4},
        {"(,I3)", 1},
        {"(I3,,I4)", 4},
        {"(F8)", 3},
        {"(F8.)", 4},
        {"(I)", 2},
        {"(0F8.3)", 1},
        {"(I0)", 2},
        {"(T0)", 2},
        {"(0X)", 1},
        {"(BX)", 2},
        {"(2'A')", 2},
        {"(2T5)", 2},
        {"(-I3)", 2},
        {"(-2X)", 3},
        {"('ABC)", 6},
        {"(2())", 3},
        {"(L5)", 1},
        {"(O5)", 1},
        {"(Z5)", 1},
        {"(Q)", 1},
        {"(3HABC)", 2},
        {"(I3,$)", 4},
        {"(I3,\\)", 4},
        {"(I99999)", 2},
        {"(((((((((((((((((I1)))))))))))))))))", 16},   // deeper than MAX_FORMAT_DEPTH
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        RecordFormat format;
        // No row expects 99, so a rejection that leaves the offset unset is caught.
        std::int32_t errorOffset = 99;
        const bool accepted = ParseRecordFormat(c.text, format, errorOffset);
        EXPECT_EQ(accepted, c.errorOffset < 0);
        if (!accepted) {
            EXPECT_EQ(errorOffset, c.errorOffset);
        }
        // The text is kept for rejected formats too.
        EXPECT_EQ(format.text, c.text);
    }
}

TEST(ParseRecordFormat, ItemsOfADescriptorList) {
    const RecordFormat format = ParseLayout("(2(1PF8.3,'x''y'),T7,A)");
    // Both parentheses of each group are items, the outermost pair included, and 1PF8.3 gives two
    // items without a comma. The list is therefore open, open, scale, fixed, literal, close, tab,
    // text, close. Matching parentheses refer to each other by index: item 1 points to 5, and item
    // 8 back to 0.
    ASSERT_EQ(format.items.size(), 9u);
    EXPECT_EQ(format.items[1].kind, FormatItemKind::GroupOpen);
    EXPECT_EQ(format.items[1].repeat, 2);
    EXPECT_EQ(format.items[1].match, 5);
    EXPECT_EQ(format.items[2].kind, FormatItemKind::Scale);
    EXPECT_EQ(format.items[2].scale, 1);
    EXPECT_EQ(format.items[3].kind, FormatItemKind::Fixed);
    EXPECT_EQ(format.items[3].width, 8);
    EXPECT_EQ(format.items[3].digits, 3);
    EXPECT_EQ(format.items[4].kind, FormatItemKind::Literal);
    EXPECT_EQ(format.items[4].text, "x'y");
    EXPECT_EQ(format.items[6].kind, FormatItemKind::Tab);
    EXPECT_EQ(format.items[6].width, 7);
    EXPECT_EQ(format.items[7].kind, FormatItemKind::Text);
    // A width of -1 marks A written without a width.
    EXPECT_EQ(format.items[7].width, -1);
    EXPECT_EQ(format.items[8].match, 0);
}

TEST(ParseRecordFormat, ReversionPointIsTheLastOuterGroup) {
    // The result is an item index. In "(I1,2(I2),3(I1))" the items 2 to 4 are the first group, so
    // the last one opens at 5. A nested group does not count, and without any inner group
    // reversion goes back to item 0.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"(I1,F2.1)", 0},
        {"(I1,2(I2),3(I1))", 5},
        {"(2(I1,(I2)),I3)", 1},
        {"(I1,(I2,(I3)),I4)", 2},
    };
    for (const auto& [text, reversion] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseLayout(text).reversionIndex, reversion);
    }
}

}  // namespace
