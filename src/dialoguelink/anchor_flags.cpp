// The flags of the anchor pairs: what in an anchor's parameters, as the
// criterion uses them, cannot be right.
#include "dialoguelink/anchor_flags.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The flags of one side of a pair: side is "FROM" or "TO", item the 1-based
// item number in its test's table.
void AddItemFlags(const RunState& state, const ItemParameterTable& items, std::int32_t item, const char* side,
                  std::vector<std::string>& flags) {
    if (item < 1 || item > MAX_ITEMS) {
        flags.push_back(std::string(side) + " item outside the item table");
        return;
    }
    const std::int32_t j = item - 1;
    const std::int32_t m = std::clamp(items.categoryCount[j], 0, MAX_CATEGORIES);
    const char model = state.spec.responseModel;
    bool finite = true;
    bool slopePositive = true;
    bool asymptoteInRange = true;
    bool ordered = true;
    if (model == 'N') {
        for (std::int32_t k = 0; k < m; ++k) {
            finite = finite && std::isfinite(items.nominalSlope[j][k]) && std::isfinite(items.location[j][k]);
        }
    } else if (model == 'G') {
        finite = std::isfinite(items.slope[j]);
        slopePositive = items.slope[j] > 0.0f;
        for (std::int32_t k = 0; k + 1 < m; ++k) {
            finite = finite && std::isfinite(items.location[j][k]);
            // Columns hold the boundaries from the low-weight end: each above the last.
            if (k > 0 && items.location[j][k] < items.location[j][k - 1]) ordered = false;
        }
    } else {
        finite = std::isfinite(items.slope[j]) && std::isfinite(items.location[j][0]) &&
                 std::isfinite(items.asymptote[j]);
        slopePositive = items.slope[j] > 0.0f;
        asymptoteInRange = items.asymptote[j] >= 0.0f && items.asymptote[j] < 1.0f;
    }
    const std::string prefix = std::string(side) + " ";
    if (!finite) flags.push_back(prefix + "parameter not a finite number");
    // A slope that is not a number is flagged once, as not finite.
    if (!slopePositive && !std::isnan(items.slope[j])) flags.push_back(prefix + "slope at or below 0");
    if (!asymptoteInRange && !std::isnan(items.asymptote[j])) flags.push_back(prefix + "asymptote outside [0, 1)");
    if (!ordered) flags.push_back(prefix + "boundaries out of order");
}

}  // namespace

std::vector<std::string> AnchorFlags(const RunState& state, std::int32_t fromItem, std::int32_t toItem) {
    const bool categorised = state.spec.responseModel == 'G' || state.spec.responseModel == 'N';
    std::vector<std::string> flags;
    AddItemFlags(state, state.fromItems, fromItem, "FROM", flags);
    AddItemFlags(state, state.toItems, toItem, "TO", flags);
    const bool inTables = fromItem >= 1 && fromItem <= MAX_ITEMS && toItem >= 1 && toItem <= MAX_ITEMS;
    if (categorised && inTables &&
        state.fromItems.categoryCount[fromItem - 1] != state.toItems.categoryCount[toItem - 1]) {
        flags.push_back("category counts differ");
    }
    return flags;
}
