// The model probability of one item of one test at one ability value.
#include <limits>

#include "criterion/criterion.h"
#include "criterion/criterion_internal.h"

// Reads the selected test's item table and responseModel/iccParameterCount; in
// the nominal model writes currentCategoryCount and the test's CategoryCache.
// probability (Out). An item number outside 1..MAX_ITEMS or a k outside
// 1..MAX_CATEGORIES names nothing in the tables: probability is then NaN and
// the state is left as it was.
void ResponseProbability(RunState& state, float theta, float& probability, std::int32_t k,
                         std::int32_t item, std::int32_t test, const TransformCoefficients& coefficients) {
    if (item < 1 || item > MAX_ITEMS || k < 1 || k > MAX_CATEGORIES) {
        probability = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    if (state.spec.responseModel == 'N') {
        probability = CategoryProbability(state, theta, k, item, test, coefficients);
    } else {
        probability = BoundaryProbability(state, theta, k, item, test, coefficients);
    }
}
