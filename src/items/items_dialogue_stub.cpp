// Placeholder until the anchor lists and category information are built.
#include "items/items.h"

void EnterAnchorList(RunState&, std::int32_t& entryCount, std::int32_t) { entryCount = 0; }
void EnterCategoryInformation(RunState&, std::int32_t) {}
