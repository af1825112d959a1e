// The FROM test's item parameters carried onto the TO metric: the transformed
// item parameter file (unit 13) and, for the dichotomous model, the summary
// statistics of the transformed parameters in the listing.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "recordio/record_format.h"
#include "reports/reports.h"
#include "reports/summary_statistics.h"

namespace {

// Slopes are held in the logistic metric; a normal-ogive TO metric takes them
// back by this factor on output.
constexpr float NORMAL_OGIVE_FACTOR = 1.702f;

// Graded and two-parameter items: an empty line, then the slope and the
// boundaries (or the difficulty) on one line.
constinit const Layout SLOPE_LOCATION_RECORD{"(/,10F10.3)"};
// Nominal items: one line per category with its slope and intercept.
constinit const Layout NOMINAL_CATEGORY_RECORD{"(2F12.6)"};
// Three-parameter items: slope, difficulty and lower asymptote, one line each.
constinit const Layout THREE_PARAMETER_RECORD{"(3F12.6)"};
// One-parameter items: the difficulty, one line each.
constinit const Layout ONE_PARAMETER_RECORD{"(F12.6)"};

constinit const Layout ITEM_STATISTICS_HEADING{"(/,/,'  SUMMARY STATISTICS FOR TRANSFORMED ITEMS ')"};
constinit const Layout DIFFICULTY_STATISTICS_LINE{
    "('     MEAN B= ',F8.3,' VARIANCE B= ',F8.3,'  STD DEV B= ',F8.3)"};
constinit const Layout SLOPE_STATISTICS_LINE{
    "('     MEAN A= ',F8.3,' VARIANCE A= ',F8.3,'  STD DEV A= ',F8.3)"};
constinit const Layout ASYMPTOTE_STATISTICS_LINE{
    "('     MEAN C= ',F8.3,' VARIANCE C= ',F8.3,'  STD DEV C= ',F8.3)"};

// The number of FROM items, kept inside the tables.
std::int32_t FromItems(const RunState& state) { return std::clamp(state.spec.fromItemCount, 0, MAX_ITEMS); }

// The number of category columns of an item, kept inside the tables.
std::int32_t Categories(std::int32_t categoryCount) { return std::clamp(categoryCount, 0, MAX_CATEGORIES); }

// a* = a/A, taken back to the normal-ogive metric when the TO test is in it.
float TransformedSlope(const RunState& state, float slope, float A) {
    float transformed = slope / A;
    if (state.spec.toMetric != 'L') {
        transformed = transformed / NORMAL_OGIVE_FACTOR;
    }
    return transformed;
}

// Graded model: every boundary b* = A*b + K and the slope a* = a/A, the
// boundaries put back into the order of the item's input file, one
// SLOPE_LOCATION_RECORD per item. No statistics.
void WriteGradedItems(RunState& state, const TransformCoefficients& coefficients) {
    const ItemParameterTable& from = state.fromItems;
    TransformedItemTable& out = state.transformed;
    const std::int32_t items = FromItems(state);
    for (std::int32_t i = 0; i < items; ++i) {
        // An item of m categories has m - 1 boundaries; none below two categories.
        const std::int32_t boundaries = std::max(Categories(from.categoryCount[i]) - 1, 0);
        for (std::int32_t k = 0; k < boundaries; ++k) {
            out.location[i][k] = coefficients.A * from.location[i][k] + coefficients.K;
        }
        out.slope[i] = TransformedSlope(state, from.slope[i], coefficients.A);
    }
    // Boundaries of an item whose high weight is on category 1 are held reversed.
    for (std::int32_t i = 0; i < items; ++i) {
        if (from.highWeightCategory[i] != from.categoryCount[i]) {
            const std::int32_t boundaries = std::max(Categories(from.categoryCount[i]) - 1, 0);
            std::reverse(out.location[i], out.location[i] + boundaries);
        }
    }
    for (std::int32_t i = 0; i < items; ++i) {
        const std::int32_t boundaries = std::max(Categories(from.categoryCount[i]) - 1, 0);
        FormattedWrite(TRANSFORMED_ITEM_UNIT, SLOPE_LOCATION_RECORD,
                       {Real(out.slope[i]), RealArray(out.location[i], boundaries)});
    }
}

// Nominal model: per category a*k = ak/A and c*k = ck - a*k*K, one
// NOMINAL_CATEGORY_RECORD per category. No metric conversion, no statistics.
void WriteNominalItems(RunState& state, const TransformCoefficients& coefficients) {
    const ItemParameterTable& from = state.fromItems;
    TransformedItemTable& out = state.transformed;
    const std::int32_t items = FromItems(state);
    for (std::int32_t i = 0; i < items; ++i) {
        state.spec.currentCategoryCount = from.categoryCount[i];
        const std::int32_t categories = Categories(state.spec.currentCategoryCount);
        for (std::int32_t k = 0; k < categories; ++k) {
            out.nominalSlope[i][k] = from.nominalSlope[i][k] / coefficients.A;
            out.location[i][k] = from.location[i][k] - out.nominalSlope[i][k] * coefficients.K;
            FormattedWrite(TRANSFORMED_ITEM_UNIT, NOMINAL_CATEGORY_RECORD,
                           {Real(out.nominalSlope[i][k]), Real(out.location[i][k])});
        }
    }
}

// Writes one statistics line for a parameter from its sum and sum of squares.
void WriteStatisticsLine(std::int32_t listing, const RecordFormat& line, float sum, float sumOfSquares, float n) {
    float mean = 0.0f;
    float variance = 0.0f;
    float deviation = 0.0f;
    SummaryStatistics(sum, sumOfSquares, n, mean, variance, deviation);
    FormattedWrite(listing, line, {Real(mean), Real(variance), Real(deviation)});
}

// Dichotomous model: b* = A*b + K, a* = a/A when the curve has a slope, c as it
// is; the statistics of the parameters in the listing, then the file in the
// layout of the parameter count.
void WriteDichotomousItems(RunState& state, const TransformCoefficients& coefficients) {
    const ItemParameterTable& from = state.fromItems;
    TransformedItemTable& out = state.transformed;
    const std::int32_t parameters = state.spec.iccParameterCount;
    const std::int32_t items = FromItems(state);
    for (std::int32_t i = 0; i < items; ++i) {
        out.location[i][0] = coefficients.A * from.location[i][0] + coefficients.K;
        if (parameters > 1) {
            out.slope[i] = TransformedSlope(state, from.slope[i], coefficients.A);
        }
    }

    // Sums over every FROM item, anchor or not, in item order. Subtle: with a
    // parameter count below 1 the slope sums take the table as it stands, since
    // no slope was transformed.
    float sumB = 0.0f;
    float sumB2 = 0.0f;
    float sumA = 0.0f;
    float sumA2 = 0.0f;
    float sumC = 0.0f;
    float sumC2 = 0.0f;
    for (std::int32_t i = 0; i < items; ++i) {
        const float b = out.location[i][0];
        sumB = sumB + b;
        sumB2 = sumB2 + b * b;
        if (parameters != 1) {
            const float a = out.slope[i];
            sumA = sumA + a;
            sumA2 = sumA2 + a * a;
        }
        if (parameters == 3) {
            const float c = from.asymptote[i];
            sumC = sumC + c;
            sumC2 = sumC2 + c * c;
        }
    }

    const std::int32_t listing = state.spec.listingUnit;
    const float n = static_cast<float>(state.spec.fromItemCount);
    FormattedWrite(listing, ITEM_STATISTICS_HEADING, {});
    WriteStatisticsLine(listing, DIFFICULTY_STATISTICS_LINE, sumB, sumB2, n);
    if (parameters != 1) {
        WriteStatisticsLine(listing, SLOPE_STATISTICS_LINE, sumA, sumA2, n);
    }
    if (parameters == 3) {
        WriteStatisticsLine(listing, ASYMPTOTE_STATISTICS_LINE, sumC, sumC2, n);
    }

    if (parameters == 3) {
        // One statement over all items; reversion gives one record per item.
        std::vector<ItemRef> values;
        values.reserve(static_cast<std::size_t>(items) * 3);
        for (std::int32_t i = 0; i < items; ++i) {
            values.push_back(Real(out.slope[i]));
            values.push_back(Real(out.location[i][0]));
            values.push_back(Real(from.asymptote[i]));
        }
        FormattedWrite(TRANSFORMED_ITEM_UNIT, THREE_PARAMETER_RECORD, values);
    } else if (parameters == 2) {
        for (std::int32_t i = 0; i < items; ++i) {
            FormattedWrite(TRANSFORMED_ITEM_UNIT, SLOPE_LOCATION_RECORD,
                           {Real(out.slope[i]), Real(out.location[i][0])});
        }
    } else {
        std::vector<ItemRef> values;
        values.reserve(static_cast<std::size_t>(items));
        for (std::int32_t i = 0; i < items; ++i) {
            values.push_back(Real(out.location[i][0]));
        }
        FormattedWrite(TRANSFORMED_ITEM_UNIT, ONE_PARAMETER_RECORD, values);
    }
}

}  // namespace

// Reads the FROM item table, the coefficients and the model fields; fills the
// transformed item table and writes the file named transformedItemFileName and,
// for the dichotomous model, the listing. Sets currentCategoryCount in the
// nominal model. A failure to connect or write ends the run; a failure to
// disconnect the file is not reported.
void WriteTransformedItems(RunState& state, const TransformCoefficients& coefficients) {
    ConnectUnit(TRANSFORMED_ITEM_UNIT, FieldText(state.spec.transformedItemFileName), UnitMode::Write);
    if (state.spec.responseModel == 'G') {
        WriteGradedItems(state, coefficients);
    } else if (state.spec.responseModel == 'N') {
        WriteNominalItems(state, coefficients);
    } else {
        WriteDichotomousItems(state, coefficients);
    }
    DisconnectUnit(TRANSFORMED_ITEM_UNIT);
}
