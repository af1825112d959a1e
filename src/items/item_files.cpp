// Reading one test's item parameter file under the record format the user typed:
// one input statement per test, per item or per category as the model's file
// layout has it, then the conversion of normal-ogive slopes.
#include <algorithm>
#include <array>
#include <vector>

#include "items/items.h"
#include "recordio/record_format.h"

namespace {


// A MULTILOG item holds 3 (m - 1) contrast values, at most 24.
constexpr std::int32_t MAX_CONTRAST_VALUES = 3 * (MAX_CATEGORIES - 1);

// The category count of an item, held within the tables' columns.
std::int32_t BoundedCategoryCount(std::int32_t count) { return std::clamp(count, 0, MAX_CATEGORIES); }

// Dichotomous model: one statement for the whole test, the values of item 1
// first. The parameters of one item do not lie side by side in the table, so the
// list names every value singly.
void ReadDichotomousTest(RunState& state, ItemParameterTable& items, std::int32_t unit, TypedFormat& format,
                         std::int32_t itemCount) {
    const std::int32_t parameterCount = state.spec.iccParameterCount;
    std::vector<ItemRef> values;
    values.reserve(static_cast<std::size_t>(itemCount) * 3);
    for (std::int32_t j = 0; j < itemCount; ++j) {
        if (parameterCount <= 1) {
            values.push_back(Real(items.location[j][0]));
        } else if (parameterCount == 3) {
            values.push_back(Real(items.slope[j]));
            values.push_back(Real(items.location[j][0]));
            values.push_back(Real(items.asymptote[j]));
        } else {
            values.push_back(Real(items.slope[j]));
            values.push_back(Real(items.location[j][0]));
        }
    }
    FormattedReadTyped(unit, format, values);

    for (std::int32_t j = 0; j < itemCount; ++j) {
        if (parameterCount <= 1) {
            items.slope[j] = 1.0f;
            items.asymptote[j] = 0.0f;
        } else if (parameterCount != 3) {
            items.asymptote[j] = 0.0f;
        }
    }
}

// Graded model: one statement per item, the slope then the m - 1 boundaries.
// Boundaries of an item whose high weight lies on category 1 are stored
// reversed, so that column k always separates categories k and k + 1 counted
// from the low-weight end.
void ReadGradedTest(ItemParameterTable& items, std::int32_t unit, TypedFormat& format, std::int32_t itemCount) {
    for (std::int32_t j = 0; j < itemCount; ++j) {
        const std::int32_t m = items.categoryCount[j];
        const std::int32_t boundaryCount = std::max(BoundedCategoryCount(m) - 1, 0);
        if (boundaryCount > 0) {
            FormattedReadTyped(unit, format, {Real(items.slope[j]), RealArray(&items.location[j][0], boundaryCount)});
        } else {
            FormattedReadTyped(unit, format, {Real(items.slope[j])});
        }
        if (items.highWeightCategory[j] != m) {
            std::reverse(&items.location[j][0], &items.location[j][0] + boundaryCount);
        }
    }
}

// Nominal model, TOLVAR form: one statement per category, its slope then its
// intercept.
void ReadTolvarItem(ItemParameterTable& items, std::int32_t j, std::int32_t unit, TypedFormat& format) {
    const std::int32_t m = BoundedCategoryCount(items.categoryCount[j]);
    for (std::int32_t k = 0; k < m; ++k) {
        FormattedReadTyped(unit, format, {Real(items.nominalSlope[j][k]), Real(items.location[j][k])});
    }
}

// Nominal model, MULTILOG form: one statement for the item's 3 (m - 1) contrast
// values w(1) ... w(3m - 3). The first m - 1 are slope contrasts, the next m - 1
// intercept contrasts, the last m - 1 are not used. Deviation contrasts turn them
// into category values that sum to zero over the item:
//   s = sum over k = 1 .. m-1 of r w(k), r = -(1/m); slope(1) = s, slope(k) = s + w(k-1)
//   t = sum over k = m .. 2m-2 of r w(k);  intercept(1) = t, intercept(k) = t + w(k+m-2)
void ReadMultilogItem(ItemParameterTable& items, std::int32_t j, std::int32_t unit, TypedFormat& format) {
    const std::int32_t m = BoundedCategoryCount(items.categoryCount[j]);
    std::array<float, MAX_CONTRAST_VALUES> w{};
    const std::int32_t valueCount = static_cast<std::int32_t>(3.0f * static_cast<float>(m - 1));
    if (valueCount > 0) {
        FormattedReadTyped(unit, format, {RealArray(w.data(), valueCount)});
    } else {
        // Subtle: an empty statement still reads one record and skips it.
        FormattedReadTyped(unit, format, {});
    }

    // Subtle: for m = 0 the factor is minus infinity; no term uses it.
    const float r = -(1.0f / static_cast<float>(m));
    float s = 0.0f;
    for (std::int32_t k = 1; k <= m - 1; ++k) {
        s = s + r * w[k - 1];
    }
    items.nominalSlope[j][0] = s;
    for (std::int32_t k = 2; k <= m; ++k) {
        items.nominalSlope[j][k - 1] = s + w[k - 2];
    }

    const std::int32_t lastIntercept = static_cast<std::int32_t>(2.0f * static_cast<float>(m - 1));
    float t = 0.0f;
    for (std::int32_t k = m; k <= lastIntercept; ++k) {
        t = t + r * w[k - 1];
    }
    items.location[j][0] = t;
    for (std::int32_t k = 2; k <= m; ++k) {
        items.location[j][k - 1] = t + w[k + m - 3];
    }
}

}  // namespace

// Reads every item of test (FROM_TEST: unit 12 under fromFormat; otherwise unit
// 11 under toFormat) from its connected file into the test's item table, by the
// response model and, for the nominal model, the file form. Uses categoryCount
// and highWeightCategory as entered; leaves currentCategoryCount at the last
// nominal item's count. Converts normal-ogive slopes to the logistic metric. A
// file that ends early or does not match the format ends the run in the reads.
void ReadItemFile(RunState& state, std::int32_t test) {
    RunSpecification& spec = state.spec;
    const bool from = test == FROM_TEST;
    const std::int32_t unit = from ? FROM_ITEM_UNIT : TO_ITEM_UNIT;
    TypedFormat format = TypedFormatOf(FieldText(from ? spec.fromFormat : spec.toFormat));
    const std::int32_t itemCount = std::clamp(from ? spec.fromItemCount : spec.toItemCount, 0, MAX_ITEMS);
    const char metric = from ? spec.fromMetric : spec.toMetric;
    const char fileForm = from ? spec.fromFileForm : spec.toFileForm;
    ItemParameterTable& items = ItemTable(state, test);

    bool slopesInMetric = false;
    if (spec.responseModel == 'G') {
        ReadGradedTest(items, unit, format, itemCount);
        slopesInMetric = true;
    } else if (spec.responseModel == 'N') {
        for (std::int32_t j = 0; j < itemCount; ++j) {
            spec.currentCategoryCount = items.categoryCount[j];
            if (fileForm == 'G') {
                ReadTolvarItem(items, j, unit, format);
            } else {
                ReadMultilogItem(items, j, unit, format);
            }
        }
    } else {
        ReadDichotomousTest(state, items, unit, format, itemCount);
        slopesInMetric = spec.iccParameterCount >= 2;
    }

    // Every slope of the tables is held in the logistic metric.
    if (slopesInMetric && metric == 'N') {
        for (std::int32_t j = 0; j < itemCount; ++j) {
            items.slope[j] = items.slope[j] * NORMAL_OGIVE_FACTOR;
        }
    }
}
