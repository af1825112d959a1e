// Placeholder until the dialogue is built: confirms an empty specification.
#include "dialogue/dialogue.h"
#include "recordio/record_format.h"

void EnterSpecifications(RunState& state) { state.spec.listingUnit = LISTING_UNIT; }
