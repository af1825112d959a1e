// The columns of an item table: what each header cell names under the table's
// layout, and the refusal of a header cell that names nothing the layout uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linkfile/link_file.h"

// What one header cell names.
enum class ColumnRole : std::int32_t {
    Id, Model, ScalingConstant, Slope, Location, Intercept, Asymptote, Upper,
    Step,               // b1 ... (slope-intercept GRM: d1 ...)
    CategorySlope,      // nominal a1 ... (slope-intercept: ak0 ...)
    CategoryIntercept,  // nominal c1 ... (slope-intercept: d0 ...)
    Extra,
};

// Every header cell of csv classified under section's layout and extra
// columns, the table's column indices filled in (Out: table's column fields,
// modelColumn, DColumn, asymptoteColumn, upperColumn). Throws LinkFileError at
// the header cell for an empty name (but the first), a name given twice, a
// name that the layout does not use (naming the allowed names and the
// nearest), or a numbered column past MAX_ITEM_CATEGORIES categories.
void ClassifyHeader(const TestSection& section, ItemTable& table, std::int32_t& modelColumn,
                    std::int32_t& DColumn, std::int32_t& asymptoteColumn, std::int32_t& upperColumn);
