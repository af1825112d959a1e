// Placeholder until record input editing is built.
#include "recordio/edit.h"
#include "recordio/record_format.h"

void FormattedReadTyped(std::int32_t, const TextField&, std::span<const ItemRef>) {}
void PauseRun(std::string_view) {}
void EditInputField(const FormatItem&, EditState&, const ItemRef&, std::int32_t) {}
