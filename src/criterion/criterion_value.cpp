// The characteristic-curve criterion F(A, K) against the reference curve.
#include "criterion/criterion.h"
#include "criterion/criterion_internal.h"

// Reads the grid, the FROM anchors and items, the reference curve and
// pointDivisor. Returns the sum of squared differences divided by pointDivisor.
float CriterionValue(RunState& state, const TransformCoefficients& coefficients) {
    const ReferenceCurve& curve = state.referenceCurve;
    float f;
    if (state.spec.responseModel == 'N') {
        f = NominalSquaredDifferences(state, coefficients.A, coefficients.K, [&](std::int32_t i, std::int32_t j) {
            return PairedReferenceCurve(state, i, j);
        });
    } else {
        f = ScoreSquaredDifferences(state, coefficients.A, coefficients.K,
                                    [&](std::int32_t i) { return curve.expectedToScore[i]; });
    }
    return f / state.spec.pointDivisor;
}
