// The header of an item table: each cell's name read under the table's layout
// (IRT or slope-intercept) once, so that a table is classified in time linear
// in its columns.
#include "linkfile/item_columns.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative value, which a byte
// outside ASCII can be where char is signed.
std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A header cell's reading before it is stored. An unnumbered column keeps number at -1, and
// ClassifyHeader tests for that before it applies the limit on categories.
struct ColumnName {
    ColumnRole role = ColumnRole::Extra;
    std::int32_t number = -1;   // of a numbered column
};

// The number after stem in name ("b12" after "b": 12), -1 when name is not
// stem and digits (no leading zero but "0" itself).
std::int64_t NumberAfter(const std::string& name, const std::string& stem) {
    // The name must be longer than its stem, so a bare "b" gives -1 and is never taken for a
    // numbered column.
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return -1;
    const std::string digits = name.substr(stem.size());
    // At most six digits keeps std::stoll and the callers' casts to 32 bits in range; a longer
    // number makes the name an unknown column, not an overflow.
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    // Refusing "b01" leaves each number one spelling, so b1 and b01 cannot both claim the same
    // slot.
    if (digits.size() > 1 && digits[0] == '0') return -1;
    return std::stoll(digits);
}

// The role of name in the layout (false: the layout has no such column).
// Names are matched without regard to case, but for D (the scaling constant)
// and the slope-intercept d (the intercept), which differ by case alone.
bool RoleOf(const std::string& name, ParameterLayout layout, ColumnName& column) {
    // The plain names set the role alone and leave column.number at -1; only the numbered ones
    // replace the whole struct.
    const std::string lower = Lower(name);
    if (lower == "item") column.role = ColumnRole::Id;
    else if (lower == "model") column.role = ColumnRole::Model;
    else if (name == "D") column.role = ColumnRole::ScalingConstant;
    else if (lower == "u") column.role = ColumnRole::Upper;
    else if (lower == "g") column.role = ColumnRole::Asymptote;
    else if (layout == ParameterLayout::Irt) {
        // Numbers start at 1 in this layout. For "b0" NumberAfter gives 0, which fails the test,
        // and as no later stem fits either the name is refused.
        std::int64_t k = -1;
        if (lower == "a") column.role = ColumnRole::Slope;
        else if (lower == "b") column.role = ColumnRole::Location;
        else if (lower == "c") column.role = ColumnRole::Asymptote;
        else if ((k = NumberAfter(lower, "b")) >= 1) column = {ColumnRole::Step, static_cast<std::int32_t>(k)};
        else if ((k = NumberAfter(lower, "a")) >= 1) column = {ColumnRole::CategorySlope, static_cast<std::int32_t>(k)};
        else if ((k = NumberAfter(lower, "c")) >= 1) {
            column = {ColumnRole::CategoryIntercept, static_cast<std::int32_t>(k)};
        } else {
            return false;
        }
    } else {
        // Only a1 is a slope here, so a2 is unknown; ak and d count from 0, the lowest category.
        std::int64_t k = -1;
        if (lower == "a1") column.role = ColumnRole::Slope;
        else if (name == "d") column.role = ColumnRole::Intercept;
        else if ((k = NumberAfter(lower, "ak")) >= 0) column = {ColumnRole::CategorySlope, static_cast<std::int32_t>(k)};
        else if (name[0] == 'd' && (k = NumberAfter(lower, "d")) >= 0) {
            column = {ColumnRole::CategoryIntercept, static_cast<std::int32_t>(k)};
        } else {
            return false;
        }
    }
    return true;
}

// The categories an item has when its numbered column number is filled.
std::int64_t CategoriesOf(const ColumnName& column, ParameterLayout layout) {
    // Boundaries and steps lie between categories, so there is one category more than the highest
    // number: b3 gives 4. Nominal a3 or c3 belongs to category 3 itself and gives 3.
    // Slope-intercept numbers count from 0, so ak3 or d3 gives 4.
    if (layout == ParameterLayout::SlopeIntercept) return column.number + 1;   // d0 ... or ak0 ...; d_k of a GRM: k + 1
    return column.role == ColumnRole::Step ? column.number + 1 : column.number;
}

// The text is written by hand beside RoleOf; a name added there has to be added here as well, or
// the refusal will not list it.
std::string AllowedNames(ParameterLayout layout) {
    return layout == ParameterLayout::Irt
               ? "item (or an empty first header cell), model, D, a, b, c or g, u, b1 b2 ..., a1 a2 ... and c1 c2 ... "
                 "(nominal), or a column named in extra_columns"
               : "item (or an empty first header cell), model, D, a1, d, g, u, d1 d2 ... (graded), ak0 ak1 ... and "
                 "d0 d1 ... (partial credit and nominal), or a column named in extra_columns";
}

// Throws in every case; ClassifyHeader relies on that and goes on to use the column's role right
// after the call.
[[noreturn]] void UnknownColumn(const TestSection& section, const CsvRows& csv, std::size_t c) {
    const std::string& name = csv.rows[0][c];
    const ParameterLayout layout = section.layout;
    const std::vector<std::string> candidates =
        layout == ParameterLayout::Irt ? std::vector<std::string>{"g", "c", "u", "a", "b", "D", "item", "model", "b1", "a1", "c1"}
                                       : std::vector<std::string>{"g", "u", "d", "a1", "D", "item", "model", "d0", "d1", "ak0", "ak1"};
    std::string what = "unknown column '" + name + "'";
    // D was already accepted by RoleOf, so only the lower-case d arrives here.
    if (layout == ParameterLayout::Irt && Lower(name) == "d") {
        what += " (the scaling constant is D; d is the intercept of the slope-intercept layout, "
                "parameters = \"slope-intercept\" in the test's section);";
    } else if (layout == ParameterLayout::Irt && (Lower(name) == "a1" || Lower(name).rfind("ak", 0) == 0)) {
        what += "; did you mean '" + NearestKey(name, candidates) + "'? (a1 with d, d1 ... is the slope-intercept "
                "layout, parameters = \"slope-intercept\")";
    } else {
        const std::string lower = Lower(name);
        const bool idLike = lower == "id" || lower == "ids" || lower == "items" || lower == "name";
        what += "; did you mean '" + (idLike ? std::string("item") : NearestKey(name, candidates)) + "'?";
    }
    // c is an index from 0, while the place reported to the user counts columns from 1.
    throw LinkFileError{csv.fileName, csv.line[0], static_cast<std::int64_t>(c + 1),
                        what + " allowed: " + AllowedNames(layout)};
}

// Sets slot (a column index) to c, refusing a second column of one meaning.
void Take(const CsvRows& csv, std::int32_t& slot, std::size_t c) {
    // The check on names in ClassifyHeader compares spellings only. This one catches different
    // names with one meaning, such as c and g in the IRT layout, or an empty first header cell
    // followed by a column item.
    if (slot >= 0) {
        throw LinkFileError{csv.fileName, csv.line[0], static_cast<std::int64_t>(c + 1),
                            "column " + csv.rows[0][c] + " names what column " + std::to_string(slot + 1) + " (" +
                                csv.rows[0][slot] + ") names; keep one"};
    }
    slot = static_cast<std::int32_t>(c);
}

void TakeNumbered(const CsvRows& csv, std::vector<std::int32_t>& columns, std::size_t index, std::size_t c) {
    // Numbered columns may come in any order, so the list grows to the index needed and fills the
    // holes with -1. If b3 comes first the list is -1, -1, c; b1 and b2 fill in later, and a hole
    // that remains reads as a blank cell.
    if (columns.size() <= index) columns.resize(index + 1, -1);
    Take(csv, columns[index], c);
}

}  // namespace

// Needs csv.rows[0] to exist. Only the four Out indices are reset here: the table's own column
// fields must come in unset, since Take refuses a slot that already holds an index.
void ClassifyHeader(const TestSection& section, ItemTable& table, std::int32_t& modelColumn,
                    std::int32_t& DColumn, std::int32_t& asymptoteColumn, std::int32_t& upperColumn) {
    const CsvRows& csv = table.csv;
    const std::vector<std::string>& header = csv.rows[0];
    const ParameterLayout layout = section.layout;
    modelColumn = DColumn = asymptoteColumn = upperColumn = -1;
    std::map<std::string, std::size_t> extras;
    // header.size() is no valid index, so it marks an extra column as not yet found; the last loop
    // looks for names that still carry it.
    for (const std::string& name : section.extraColumns) extras[name] = header.size();
    std::map<std::string, std::size_t> seen;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string& name = header[c];
        const auto place = static_cast<std::int64_t>(c + 1);
        if (name.empty()) {
            if (c == 0) {
                table.idColumn = 0;   // R's row names
                continue;
            }
            throw LinkFileError{csv.fileName, csv.line[0], place,
                                "header cell " + std::to_string(c + 1) + " is empty; every column needs a name"};
        }
        // Case is folded except for d and D, which may stand side by side in one slope-intercept
        // header. B1 and b1 therefore count as the same name.
        const std::string key = name == "D" || name == "d" ? name : Lower(name);
        if (const auto earlier = seen.find(key); earlier != seen.end()) {
            throw LinkFileError{csv.fileName, csv.line[0], place,
                                "column " + name + " is named twice (first in column " +
                                    std::to_string(earlier->second + 1) + ")"};
        }
        seen[key] = c;
        ColumnName column;
        // The role is worked out before the extra columns are looked up, so that a parameter's
        // name listed there is refused and not silently left unread.
        const bool parameter = RoleOf(name, layout, column);
        // Extra columns are matched by exact case, unlike the parameter names.
        if (const auto extra = extras.find(name); extra != extras.end()) {
            if (parameter && column.role != ColumnRole::Extra) {
                throw LinkFileError{csv.fileName, csv.line[0], place,
                                    "column " + name + " is named in extra_columns, but it holds a parameter or the "
                                    "items' ids or models; a column carried through untouched has another name"};
            }
            extra->second = c;
            continue;
        }
        if (!parameter) UnknownColumn(section, csv, c);
        // This must come before TakeNumbered, which sizes its list by the number in the name:
        // b999999 would otherwise allocate 999999 entries.
        if (column.number >= 0 && CategoriesOf(column, layout) > MAX_ITEM_CATEGORIES) {
            throw LinkFileError{csv.fileName, csv.line[0], place,
                                "column " + name + " would give an item " +
                                    std::to_string(CategoriesOf(column, layout)) + " categories; at most " +
                                    std::to_string(MAX_ITEM_CATEGORIES) + " are allowed"};
        }
        switch (column.role) {
            case ColumnRole::Id: Take(csv, table.idColumn, c); break;
            case ColumnRole::Model: Take(csv, modelColumn, c); break;
            case ColumnRole::ScalingConstant: Take(csv, DColumn, c); break;
            case ColumnRole::Slope: Take(csv, table.slopeColumn, c); break;
            case ColumnRole::Location: Take(csv, table.locationColumn, c); break;
            case ColumnRole::Intercept: Take(csv, table.interceptColumn, c); break;
            case ColumnRole::Asymptote: Take(csv, asymptoteColumn, c); break;
            case ColumnRole::Upper: Take(csv, upperColumn, c); break;
            // Number 1 goes to index 0, so stepColumns[k] is the column of b(k+1).
            case ColumnRole::Step: TakeNumbered(csv, table.stepColumns, column.number - 1, c); break;
            case ColumnRole::CategorySlope:
                // Either way index 0 is the first category: a1 in the IRT layout, ak0 in the
                // other.
                TakeNumbered(csv, table.nominalSlopeColumns, layout == ParameterLayout::Irt ? column.number - 1 : column.number, c);
                break;
            case ColumnRole::CategoryIntercept:
                if (layout == ParameterLayout::Irt) {
                    TakeNumbered(csv, table.nominalInterceptColumns, column.number - 1, c);
                } else {
                    // The header cannot tell a graded d1 from a partial credit d1, so the column
                    // is stored under both meanings and the row's model decides which list is
                    // read. d2 goes to index 2 of the category intercepts and index 1 of the
                    // steps; d0 has no step.
                    TakeNumbered(csv, table.nominalInterceptColumns, column.number, c);
                    if (column.number >= 1) TakeNumbered(csv, table.stepColumns, column.number - 1, c);
                }
                break;
            case ColumnRole::Extra: break;
        }
    }
    // A name still at header.size() was never met in the header. The error points at extra_columns
    // in the link file, or at the header when the section carries no link file.
    for (const auto& [name, c] : extras) {
        if (c < header.size()) continue;
        throw LinkFileError{section.linkFile.empty() ? csv.fileName : section.linkFile,
                            section.linkFile.empty() ? csv.line[0] : section.extraColumnsPlace.line,
                            section.linkFile.empty() ? 1 : section.extraColumnsPlace.column,
                            "extra_columns names " + name + ", which the header of " + csv.fileName + " lacks"};
    }
}
