// Placeholder until the item input is built.
#include "items/items.h"

void LoadItemParameters(RunState&, TransformCoefficients&) {}
void ReadItemFile(RunState&, std::int32_t) {}
float PairAnchorItems(RunState&) { return 0.0f; }
