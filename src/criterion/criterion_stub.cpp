// Placeholder until the criterion is built.
#include "criterion/criterion.h"

void ResponseProbability(RunState&, float, float& probability, std::int32_t, std::int32_t, std::int32_t,
                         const TransformCoefficients&) { probability = 0.0f; }
float CriterionValue(RunState&, const TransformCoefficients&) { return 0.0f; }
void CriterionGradient(RunState&, float& value, const TransformCoefficients&, float gradient[2], std::int32_t) {
    value = 0.0f;
    gradient[0] = 0.0f;
    gradient[1] = 0.0f;
}
