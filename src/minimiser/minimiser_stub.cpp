// Placeholder until the minimiser is built.
#include "minimiser/minimiser.h"

void DFPMIN(RunState&, TransformCoefficients&, std::int32_t, float, std::int32_t& iter, float& fret, std::int32_t) {
    iter = 0;
    fret = 0.0f;
}
void LineMinimise(RunState&, float[], float[], std::int32_t, float& fret) { fret = 0.0f; }
float LineCriterion(float) { return 0.0f; }
void BracketMinimum(float&, float&, float&, float&, float&, float&, LineFunction) {}
float BrentMinimise(float, float bx, float, LineFunction f, float, float& xmin) { xmin = bx; return f(bx); }
