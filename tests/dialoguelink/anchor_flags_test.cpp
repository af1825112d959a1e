// The flags of anchor pairs: each kind of parameter that cannot be right, on a
// pair of items whose parameters are otherwise sound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialoguelink/anchor_flags.h"

namespace {

// Each case starts from a pair of items that draws no flag, spoils at most one value of it, and
// states the whole list of flags that must come back. An empty list means the pair has to pass.
// Since a case changes only one thing, an unexpected second flag shows that one check has spilled
// into another.
struct FlagCase {
    const char* name;
    char model;
    std::function<void(RunState&)> change;   // spoils FROM item 1 or TO item 2
    // Compared as a whole vector, so wording, number and order all count.
    std::vector<std::string> flags;
};

// FROM item 1 paired with TO item 2; both sound items of three categories.
std::unique_ptr<RunState> SoundPair(char model) {
    auto state = std::make_unique<RunState>();
    state->spec.responseModel = model;
    state->spec.iccParameterCount = 3;
    for (ItemParameterTable* items : {&state->fromItems, &state->toItems}) {
        // Both tables get the same two items, so FROM item 1 (index 0) and TO item 2 (index 1)
        // agree until a case changes one of them.
        for (std::int32_t j = 0; j < 2; ++j) {
            items->categoryCount[j] = model == 'D' ? 2 : 3;
            items->slope[j] = 1.2f;
            // Ascending, as graded boundaries must be: the out-of-order case lowers the second to
            // -0.6, just below this -0.5.
            items->location[j][0] = -0.5f;
            items->location[j][1] = 0.5f;
            items->asymptote[j] = model == 'D' ? 0.2f : 0.0f;
            // Negative on purpose: a nominal category slope may have either sign, unlike the
            // single slope of the other models.
            items->nominalSlope[j][0] = -1.0f;
            items->nominalSlope[j][1] = 0.0f;
            items->nominalSlope[j][2] = 1.0f;
        }
    }
    return state;
}

}  // namespace

TEST(AnchorFlags, FlagsWhatCannotBeRight) {
    // Not a compile-time constant, so the lambdas that use it capture it by copy.
    const float nan = std::nanf("");
    const std::vector<FlagCase> cases = {
        {"sound 3PL pair", 'D', [](RunState&) {}, {}},
        {"sound graded pair", 'G', [](RunState&) {}, {}},
        {"sound nominal pair, negative category slope", 'N', [](RunState&) {}, {}},
        {"difficulty not a number", 'D', [=](RunState& s) { s.fromItems.location[0][0] = nan; },
         {"FROM parameter not a finite number"}},
        {"infinite TO slope", 'D', [](RunState& s) { s.toItems.slope[1] = INFINITY; },
         {"TO parameter not a finite number"}},
        {"slope 0", 'D', [](RunState& s) { s.fromItems.slope[0] = 0.0f; }, {"FROM slope at or below 0"}},
        {"negative graded slope", 'G', [](RunState& s) { s.toItems.slope[1] = -0.5f; }, {"TO slope at or below 0"}},
        {"asymptote 1", 'D', [](RunState& s) { s.toItems.asymptote[1] = 1.0f; }, {"TO asymptote outside [0, 1)"}},
        {"negative asymptote", 'D', [](RunState& s) { s.fromItems.asymptote[0] = -0.01f; },
         {"FROM asymptote outside [0, 1)"}},
        {"graded boundaries out of order", 'G', [](RunState& s) { s.fromItems.location[0][1] = -0.6f; },
         {"FROM boundaries out of order"}},
        {"graded category counts differ", 'G', [](RunState& s) { s.toItems.categoryCount[1] = 2; },
         {"category counts differ"}},
        {"nominal intercept not a number", 'N', [=](RunState& s) { s.toItems.location[1][2] = nan; },
         {"TO parameter not a finite number"}},
        {"slope not a number counts once", 'D', [=](RunState& s) { s.fromItems.slope[0] = nan; },
         {"FROM parameter not a finite number"}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = SoundPair(c.model);
        c.change(*state);
        // Item numbers count from 1, while the changes above index the tables from 0:
        // toItems.slope[1] belongs to TO item 2.
        EXPECT_EQ(AnchorFlags(*state, 1, 2), c.flags);
    }
}
