// Placeholder until the item input is built.
#include "items/items.h"

void LoadItemParameters(RunState&, TransformCoefficients&) {}
void EnterAnchorList(RunState&, std::int32_t& entryCount, std::int32_t) { entryCount = 0; }
void EnterCategoryInformation(RunState&, std::int32_t) {}
void ReadItemFile(RunState&, std::int32_t) {}
float PairAnchorItems(RunState&) { return 0.0f; }
