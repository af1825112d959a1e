// The echo of the confirmed specifications, the first records of the listing.
#pragma once

#include "run/run_state.h"

// Writes the confirmed answers of spec to spec.listingUnit, record by record.
void WriteSpecificationEcho(const RunSpecification& spec);
