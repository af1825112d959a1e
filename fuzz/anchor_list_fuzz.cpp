// Fuzz target: the anchor list entry on arbitrary keyboard lines. The first byte
// sets the test's item count; whatever the lines hold, no flag outside the test's
// items may be set and the entry count stays within the list's 100 places.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "items/items.h"
#include "recordio/record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static auto state = std::make_unique<RunState>();
    *state = RunState{};
    const std::int32_t itemCount = 1 + data[0] % MAX_ITEMS;
    state->spec.fromItemCount = itemCount;
    state->spec.toItemCount = itemCount;
    state->spec.listingUnit = LISTING_UNIT;

    std::istringstream keyboard(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    BindConsole(&keyboard, &fuzzsupport::NullStream(), &fuzzsupport::NullStream());
    ConnectMemoryUnit(LISTING_UNIT, {}, "KOV.LIS");
    std::int32_t entryCount = -1;
    bool completed = false;
    try {
        EnterAnchorList(*state, entryCount, FROM_TEST);
        completed = true;
    } catch (const RunEnd&) {
    }
    DisconnectAllUnits();
    BindConsole(nullptr, nullptr, nullptr);
    if (completed) {
        if (entryCount < 1 || entryCount > MAX_ITEMS) std::abort();
        std::int32_t marked = 0;
        for (std::int32_t j = 0; j < MAX_ITEMS; ++j) {
            if (state->fromAnchors.isAnchor[j] != 0 && (j >= itemCount || state->fromAnchors.isAnchor[j] != 1)) {
                std::abort();
            }
            marked += state->fromAnchors.isAnchor[j];
        }
        if (marked < 1 || marked > entryCount) std::abort();
    }
    return 0;
}
