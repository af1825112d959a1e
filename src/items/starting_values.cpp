// The starting point (A, K) of the minimiser, computed from the anchor items'
// parameters, and the criterion's divisor.
#include <algorithm>
#include <cmath>

#include "items/item_input.h"
#include "items/items.h"
#include "recordio/record_format.h"

namespace {

const RecordFormat INITIAL_VALUES_LINE =
    ParseLayout("(' INITIAL VALUE FOR A= ',F9.4,'  INITIAL VALUE FOR K= ',F9.4)");


// value held within -bound .. bound; a value equal to the bound, and a value that
// is not a number, stay as they are.
float Bounded(float value, float bound) {
    if (std::fabs(value) > bound) {
        return value >= 0.0f ? bound : -bound;
    }
    return value;
}

// Nominal model: A = sum of the bounded ratios FROM slope / TO slope, K = sum of
// the bounded differences (FROM intercept - TO intercept) / TO slope, both over
// every category of every FROM anchor and its paired TO item, divided by the
// category total.
void NominalStartingValues(RunState& state, float categoryTotal, float& A, float& K) {
    const ItemParameterTable& fromItems = state.fromItems;
    const ItemParameterTable& toItems = state.toItems;
    const std::int32_t fromItemCount = std::clamp(state.spec.fromItemCount, 0, MAX_ITEMS);
    float ratioSum = 0.0f;
    float differenceSum = 0.0f;
    for (std::int32_t j = 0; j < fromItemCount; ++j) {
        if (state.fromAnchors.isAnchor[j] == 0) {
            continue;
        }
        // The pairing names only TO items of the table, so t indexes within it.
        const std::int32_t t = state.fromAnchors.pairedToItem[j] - 1;
        const std::int32_t m = std::clamp(fromItems.categoryCount[j], 0, MAX_CATEGORIES);
        for (std::int32_t k = 0; k < m; ++k) {
            const float ratio = Bounded(fromItems.nominalSlope[j][k] / toItems.nominalSlope[t][k], NOMINAL_RATIO_BOUND);
            ratioSum = ratioSum + ratio;
            const float difference = Bounded(
                (fromItems.location[j][k] - toItems.location[t][k]) / toItems.nominalSlope[t][k],
                NOMINAL_DIFFERENCE_BOUND);
            differenceSum = differenceSum + difference;
        }
    }
    A = ratioSum / categoryTotal;
    K = differenceSum / categoryTotal;
}

}  // namespace

void ComputeAnchorMeans(RunState& state, std::int32_t test, float entryCount, AnchorMeans& means) {
    const ItemParameterTable& items = ItemTable(state, test);
    const AnchorList& anchors = Anchors(state, test);
    const std::int32_t itemCount =
        std::clamp(test == FROM_TEST ? state.spec.fromItemCount : state.spec.toItemCount, 0, MAX_ITEMS);
    float slopeSum = 0.0f;
    float locationSum = 0.0f;
    float locationCount = 0.0f;
    for (std::int32_t j = 0; j < itemCount; ++j) {
        if (anchors.isAnchor[j] == 0) {
            continue;
        }
        const std::int32_t m = items.categoryCount[j];
        slopeSum = slopeSum + items.slope[j];
        const std::int32_t columns = std::clamp(m - 1, 0, MAX_CATEGORIES);
        for (std::int32_t k = 0; k < columns; ++k) {
            locationSum = locationSum + items.location[j][k];
        }
        locationCount = locationCount + static_cast<float>(m - 1);
    }
    means.meanSlope = slopeSum / entryCount;
    means.meanLocation = locationSum / locationCount;
}

void ComputeStartingValues(RunState& state, TransformCoefficients& coefficients, const AnchorMeans& fromMeans,
                           float entryCount, float categoryTotal) {
    float A = 0.0f;
    float K = 0.0f;
    if (state.spec.responseModel == 'N') {
        NominalStartingValues(state, categoryTotal, A, K);
    } else {
        // theta* = A theta + K carries a FROM slope a to a/A and a location b to
        // A b + K, so the mean slopes give A and the mean locations then give K.
        AnchorMeans toMeans;
        ComputeAnchorMeans(state, TO_TEST, entryCount, toMeans);
        A = fromMeans.meanSlope / toMeans.meanSlope;
        K = toMeans.meanLocation - fromMeans.meanLocation * A;
    }
    if (!std::isfinite(A) || !std::isfinite(K)) {
        A = FALLBACK_A;
        K = FALLBACK_K;
    }

    coefficients.A = A;
    coefficients.K = K;
    state.spec.pointDivisor = static_cast<float>(state.spec.pointCount);
    FormattedWrite(state.spec.listingUnit, INITIAL_VALUES_LINE, {Real(coefficients.A), Real(coefficients.K)});
}
