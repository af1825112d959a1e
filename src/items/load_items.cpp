// The item input phase in its order: the FROM anchor list, category information
// and file, then the TO ones, the anchor count check, the nominal pairing and the
// starting values.
#include <string_view>

#include "items/item_input.h"
#include "items/items.h"
#include "recordio/record_format.h"

namespace {

constinit const Layout FROM_ANCHOR_REQUEST{
    R"fmt((' SPECIFY ANCHOR ITEM IDs FOR THE "FROM" INSTRUMENT '))fmt"};
constinit const Layout FROM_ANCHOR_HEADING{R"fmt((/,'  ANCHOR ITEM IDs FOR "FROM" INSTRUMENT ARE '))fmt"};
constinit const Layout TO_ANCHOR_REQUEST{R"fmt((' SPECIFY ANCHOR ITEM IDs FOR THE "TO" METRIC '))fmt"};
constinit const Layout TO_ANCHOR_HEADING{R"fmt(('  ANCHOR ITEM IDs FOR "TO" INSTRUMENT ARE '))fmt"};

// Disconnects an item file unit, keeping the file; a unit that cannot be
// disconnected ends the run with the failure stop, since the run cannot trust
// what it read.
void DisconnectItemFile(std::int32_t unit) {
    std::int32_t osError = 0;
    if (!DisconnectUnit(unit, osError)) {
        FailureStop(FailureMessage::ReadError, unit, osError);
    }
}

}  // namespace

// Fills both anchor lists and item tables, pairs the nominal anchors and leaves
// the starting values in coefficients (Out). The FROM file is read and closed
// before the TO anchor list is asked. Ends the run itself when the anchor lists
// differ in length or the pairing gets too many wrong answers.
void LoadItemParameters(RunState& state, TransformCoefficients& coefficients) {
    RunSpecification& spec = state.spec;
    const std::int32_t listing = spec.listingUnit;
    const bool nominal = spec.responseModel == 'N';

    FormattedWrite(SCREEN_UNIT, FROM_ANCHOR_REQUEST, {});
    FormattedWrite(listing, FROM_ANCHOR_HEADING, {});
    std::int32_t fromEntryCount = 0;
    EnterAnchorList(state, fromEntryCount, FROM_TEST);

    ConnectUnit(FROM_ITEM_UNIT, FieldText(spec.fromFileName), UnitMode::Read);
    EnterCategoryInformation(state, FROM_TEST);
    ReadItemFile(state, FROM_TEST);
    DisconnectItemFile(FROM_ITEM_UNIT);

    // The FROM means are formed while only the FROM file has been read; the TO
    // means use the same divisor, the FROM entry count.
    const float entryCount = static_cast<float>(fromEntryCount);
    AnchorMeans fromMeans;
    if (!nominal) {
        ComputeAnchorMeans(state, FROM_TEST, entryCount, fromMeans);
    }

    FormattedWrite(SCREEN_UNIT, TO_ANCHOR_REQUEST, {});
    FormattedWrite(listing, TO_ANCHOR_HEADING, {});
    std::int32_t toEntryCount = 0;
    EnterAnchorList(state, toEntryCount, TO_TEST);
    CheckAnchorCounts(state, toEntryCount, fromEntryCount);

    ConnectUnit(TO_ITEM_UNIT, FieldText(spec.toFileName), UnitMode::Read);
    EnterCategoryInformation(state, TO_TEST);
    ReadItemFile(state, TO_TEST);
    DisconnectItemFile(TO_ITEM_UNIT);

    float categoryTotal = 0.0f;
    if (nominal) {
        categoryTotal = PairAnchorItems(state);
    }
    ComputeStartingValues(state, coefficients, fromMeans, entryCount, categoryTotal);
}
