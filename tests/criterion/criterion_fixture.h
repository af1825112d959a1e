// Small builders of a run state for the criterion's tests: the ability grid as
// the dialogue builds it, and items of each model entered straight into a table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "run/run_state.h"

namespace criteriontest {

// A run state of the given model with pointCount points on the dialogue's grid
// (-4.0 and then steps of 8/(N-1)) and pointDivisor N.
inline std::unique_ptr<RunState> MakeState(char model, std::int32_t iccParameterCount, std::int32_t points) {
    auto state = std::make_unique<RunState>();
    state->spec.responseModel = model;
    state->spec.iccParameterCount = iccParameterCount;
    state->spec.currentCategoryCount = 2;
    state->spec.pointCount = points;
    state->spec.pointDivisor = static_cast<float>(points);
    state->grid.point[0] = -4.0f;
    for (std::int32_t i = 1; i < points; ++i) {
        state->grid.point[i] = state->grid.point[i - 1] + 8.0f / static_cast<float>(points - 1);
    }
    return state;
}

// Item number `item` (1-based) as a dichotomous item; SetAnchors sets the item counts.
inline void SetDichotomousItem(ItemParameterTable& table, std::int32_t item, float a, float b, float c = 0.0f) {
    table.categoryCount[item - 1] = 2;
    table.slope[item - 1] = a;
    table.location[item - 1][0] = b;
    table.asymptote[item - 1] = c;
}

// A graded item with the boundaries in low-to-high order; m = boundaries + 1.
inline void SetGradedItem(ItemParameterTable& table, std::int32_t item, float a, std::initializer_list<float> boundaries) {
    table.categoryCount[item - 1] = static_cast<std::int32_t>(boundaries.size()) + 1;
    table.slope[item - 1] = a;
    std::int32_t k = 0;
    for (float b : boundaries) {
        table.location[item - 1][k++] = b;
    }
}

// A nominal item from (slope, intercept) pairs, one per category.
struct Category {
    float slope;
    float intercept;
};
inline void SetNominalItem(ItemParameterTable& table, std::int32_t item, std::initializer_list<Category> categories) {
    table.categoryCount[item - 1] = static_cast<std::int32_t>(categories.size());
    std::int32_t h = 0;
    for (const Category& category : categories) {
        table.nominalSlope[item - 1][h] = category.slope;
        table.location[item - 1][h] = category.intercept;
        ++h;
    }
}

// Sets the item counts and flags the given items as anchors of both tests,
// pairing each FROM anchor with the TO item of the same number.
inline void SetAnchors(RunState& state, std::int32_t itemCount, std::initializer_list<std::int32_t> anchors) {
    state.spec.toItemCount = itemCount;
    state.spec.fromItemCount = itemCount;
    for (std::int32_t item : anchors) {
        state.toAnchors.isAnchor[item - 1] = 1;
        state.fromAnchors.isAnchor[item - 1] = 1;
        state.fromAnchors.pairedToItem[item - 1] = item;
    }
}

}  // namespace criteriontest
