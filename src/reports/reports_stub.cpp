// Placeholder until the reports are built.
#include "reports/reports.h"

void WriteTransformedItems(RunState&, const TransformCoefficients&) {}
void TransformAbilities(RunState&, const TransformCoefficients&) {}
