// Item tables: one item a row under a header of named columns in any order,
// read into mixed-format items, and the same table written back with every
// FROM item carried onto the TO scale.
#include <csv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "linkfile/link_file.h"

namespace {

struct KnownModel {
    const char* name;
    ItemModel model;
};

constexpr KnownModel MODEL_NAMES[] = {
    {"1PL", ItemModel::OnePL}, {"2PL", ItemModel::TwoPL}, {"3PL", ItemModel::ThreePL}, {"GRM", ItemModel::GRM},
    {"GPCM", ItemModel::GPCM}, {"PCM", ItemModel::PCM},   {"NRM", ItemModel::NRM},
};

}  // namespace

bool ModelFromName(const std::string& text, ItemModel& model) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const KnownModel& known : MODEL_NAMES) {
        if (upper == known.name) {
            model = known.model;
            return true;
        }
    }
    return false;
}

const char* ModelName(ItemModel model) {
    for (const KnownModel& known : MODEL_NAMES) {
        if (known.model == model) return known.name;
    }
    return "?";
}

namespace {

// The cell's text ("" beyond the row's end).
const std::string& Cell(const CsvRows& csv, std::size_t row, std::int32_t column) {
    static const std::string EMPTY;
    if (column < 0 || static_cast<std::size_t>(column) >= csv.rows[row].size()) return EMPTY;
    return csv.rows[row][column];
}

bool Blank(const std::string& cell) { return cell.empty() || cell == "NA"; }

[[noreturn]] void CellFault(const CsvRows& csv, std::size_t row, std::int32_t column, const std::string& what) {
    throw LinkFileError{csv.fileName, csv.line[row], column < 0 ? 1 : column + 1, what};
}

// Numbered columns stem1, stem2, ... in the header (the stem in any case, the
// number without leading zeros), in order of their number, as many as the
// header names; -1 where a number is missing before the last one given.
std::vector<std::int32_t> NumberedColumns(const std::vector<std::string>& header, const std::string& stem) {
    std::vector<std::int32_t> columns;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string& name = header[c];
        if (name.size() <= stem.size() || FindColumn({name.substr(0, stem.size())}, stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        if (digits[0] == '0' || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::size_t k = std::stoul(digits);
        if (k > header.size()) continue;   // more than the header's cells: no item can reach it
        if (columns.size() < k) columns.resize(k, -1);
        columns[k - 1] = static_cast<std::int32_t>(c);
    }
    return columns;
}

// The values of the numbered cells of a row, up to the first blank one; a
// further cell that is given throws (the numbers have a gap).
std::vector<double> NumberedValues(const CsvRows& csv, std::size_t row, const std::vector<std::int32_t>& columns,
                                   const std::string& stem, const std::string& id) {
    std::vector<double> values;
    bool ended = false;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        double value = 0.0;
        const bool given = CellNumber(csv, row, columns[k], value);
        if (given && ended) {
            CellFault(csv, row, columns[k],
                      "item " + id + ": " + stem + std::to_string(k + 1) + " is given but " + stem +
                          std::to_string(values.size() + 1) + " is not: the numbered cells must have no gap");
        }
        if (!given) {
            ended = true;
        } else {
            values.push_back(value);
        }
    }
    return values;
}

// A cell that the item's model does not use must be blank (or hold the
// neutral value neutral where one is given).
void CheckUnused(const CsvRows& csv, std::size_t row, std::int32_t column, const std::string& id,
                 ItemModel model, const double* neutral = nullptr) {
    if (column < 0 || Blank(Cell(csv, row, column))) return;
    double value = 0.0;
    if (neutral != nullptr && CellNumber(csv, row, column, value) && value == *neutral) return;
    CellFault(csv, row, column,
              "item " + id + ": model " + ModelName(model) + " does not use cell " + csv.rows[0][column] +
                  "; leave it empty or NA");
}

void CheckUnusedAll(const CsvRows& csv, std::size_t row, const std::vector<std::int32_t>& columns,
                    const std::string& id, ItemModel model) {
    for (std::int32_t column : columns) CheckUnused(csv, row, column, id, model);
}

double NeededNumber(const CsvRows& csv, std::size_t row, std::int32_t column, const std::string& name,
                    const std::string& id, ItemModel model) {
    if (column < 0) {
        CellFault(csv, row, 0,
                  "item " + id + ": model " + ModelName(model) + " needs a column " + name + ", which the header lacks");
    }
    double value = 0.0;
    if (!CellNumber(csv, row, column, value)) {
        CellFault(csv, row, column, "item " + id + ": model " + ModelName(model) + " needs a number in cell " + name);
    }
    return value;
}

// Reads one row's item (Out: item, impliedSlope).
void ReadItemRow(const TestSection& section, ItemTable& table, std::size_t row, const std::string& id,
                 std::int32_t modelColumn, std::int32_t DColumn, std::int32_t cColumn, std::int32_t uColumn,
                 MixedItem& item, bool& impliedSlope) {
    const CsvRows& csv = table.csv;
    item = MixedItem{};
    item.id = id;
    impliedSlope = false;
    const std::string& modelCell = Cell(csv, row, modelColumn);
    if (!Blank(modelCell)) {
        if (!ModelFromName(modelCell, item.model)) {
            CellFault(csv, row, modelColumn,
                      "item " + id + ": unknown model '" + modelCell + "'; allowed: " + ALLOWED_MODELS);
        }
    } else if (!section.model.empty()) {
        ModelFromName(section.model, item.model);
    } else {
        CellFault(csv, row, modelColumn,
                  "item " + id + ": no model; give a cell model (" + ALLOWED_MODELS +
                      ") or model = \"...\" in the test's section of the link file");
    }
    const ItemModel model = item.model;
    item.D = section.D;
    double D = 0.0;
    if (CellNumber(csv, row, DColumn, D)) {
        if (!(D > 0.0)) CellFault(csv, row, DColumn, "item " + id + ": D must be above 0");
        item.D = D;
    }
    const double zero = 0.0;
    if (uColumn >= 0) {
        double u = 0.0;
        if (CellNumber(csv, row, uColumn, u) && u != 1.0) {
            CellFault(csv, row, uColumn, "item " + id + ": an upper asymptote u other than 1 is not supported; "
                                                       "leave it empty or 1");
        }
    }
    if (model == ItemModel::NRM) {
        CheckUnused(csv, row, table.slopeColumn, id, model);
        CheckUnused(csv, row, table.locationColumn, id, model);
        CheckUnused(csv, row, cColumn, id, model, &zero);
        CheckUnusedAll(csv, row, table.stepColumns, id, model);
        item.slopes = NumberedValues(csv, row, table.nominalSlopeColumns, "a", id);
        item.intercepts = NumberedValues(csv, row, table.nominalInterceptColumns, "c", id);
        if (item.slopes.size() < 2) {
            CellFault(csv, row, table.nominalSlopeColumns.empty() ? 0 : table.nominalSlopeColumns[0],
                      "item " + id + ": model NRM needs the slopes a1, a2, ... of at least two categories");
        }
        if (item.intercepts.size() != item.slopes.size()) {
            CellFault(csv, row,
                      table.nominalInterceptColumns.empty() ? 0
                      : table.nominalInterceptColumns[std::min(item.intercepts.size(),
                                                               table.nominalInterceptColumns.size() - 1)],
                      "item " + id + ": model NRM has " + std::to_string(item.slopes.size()) + " slopes a1... and " +
                          std::to_string(item.intercepts.size()) + " intercepts c1...; they must be as many");
        }
        return;
    }
    CheckUnusedAll(csv, row, table.nominalSlopeColumns, id, model);
    CheckUnusedAll(csv, row, table.nominalInterceptColumns, id, model);
    // The slope.
    if (model == ItemModel::OnePL || model == ItemModel::PCM) {
        double a = 0.0;
        if (CellNumber(csv, row, table.slopeColumn, a)) {
            if (model == ItemModel::PCM && a != 1.0) {
                CellFault(csv, row, table.slopeColumn, "item " + id + ": model PCM has slope 1; leave a empty or 1");
            }
            if (!(a > 0.0)) CellFault(csv, row, table.slopeColumn, "item " + id + ": slope a must be above 0");
            item.a = a;
        } else {
            impliedSlope = true;
        }
    } else {
        item.a = NeededNumber(csv, row, table.slopeColumn, "a", id, model);
        if (!(item.a > 0.0)) CellFault(csv, row, table.slopeColumn, "item " + id + ": slope a must be above 0");
    }
    if (IsDichotomous(model)) {
        CheckUnusedAll(csv, row, table.stepColumns, id, model);
        item.b = {NeededNumber(csv, row, table.locationColumn, "b", id, model)};
        if (model == ItemModel::ThreePL) {
            double c = 0.0;
            if (CellNumber(csv, row, cColumn, c)) {
                if (!(c >= 0.0 && c < 1.0)) {
                    CellFault(csv, row, cColumn, "item " + id + ": lower asymptote c must be in [0, 1)");
                }
                item.c = c;
            }
        } else {
            CheckUnused(csv, row, cColumn, id, model, &zero);
        }
        return;
    }
    CheckUnused(csv, row, table.locationColumn, id, model);
    CheckUnused(csv, row, cColumn, id, model, &zero);
    item.b = NumberedValues(csv, row, table.stepColumns, "b", id);
    if (item.b.empty()) {
        CellFault(csv, row, table.stepColumns.empty() ? 0 : table.stepColumns[0],
                  "item " + id + ": model " + ModelName(model) + " needs b1 (and b2, ... for more categories)");
    }
    if (model == ItemModel::GRM) {
        for (std::size_t k = 1; k < item.b.size(); ++k) {
            if (!(item.b[k] > item.b[k - 1])) {
                CellFault(csv, row, table.stepColumns[k],
                          "item " + id + ": GRM boundaries must increase: b" + std::to_string(k + 1) +
                              " is not above b" + std::to_string(k));
            }
        }
    }
}

// Appends cell to line as a CSV cell: quoted (libcsv) where it needs to be.
void AppendCsvCell(std::string& line, const std::string& cell) {
    const bool plain = cell.find_first_of(",\"\r\n") == std::string::npos &&
                       (cell.empty() || (cell.front() != ' ' && cell.back() != ' ' && cell.front() != '\t' &&
                                         cell.back() != '\t'));
    if (plain) {
        line += cell;
        return;
    }
    std::string quoted(2 * cell.size() + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), cell.data(), cell.size()));
    line += quoted;
}

}  // namespace

void ReadItemTable(const TestSection& section, ItemTable& table) {
    table = ItemTable{};
    ReadCsvRows(section.itemsFile, table.csv);
    const CsvRows& csv = table.csv;
    const std::vector<std::string>& header = csv.rows[0];
    // Every header cell names one column.
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (header[c].empty() && c != 0) {
            throw LinkFileError{csv.fileName, csv.line[0], static_cast<std::int64_t>(c + 1),
                                "header cell " + std::to_string(c + 1) + " is empty; every column needs a name"};
        }
        for (std::size_t d = 0; d < c; ++d) {
            if (!header[c].empty() && FindColumn({header[d]}, header[c]) == 0) {
                throw LinkFileError{csv.fileName, csv.line[0], static_cast<std::int64_t>(c + 1),
                                    "column " + header[c] + " is named twice (first in column " +
                                        std::to_string(d + 1) + ")"};
            }
        }
    }
    table.idColumn = FindColumn(header, "item");
    if (table.idColumn < 0 && header[0].empty()) table.idColumn = 0;
    if (table.idColumn < 0) {
        throw LinkFileError{csv.fileName, csv.line[0], 1,
                            "the header has no column item (the items' ids); an empty first header cell also names it"};
    }
    const std::int32_t gColumn = FindColumn(header, "g");
    std::int32_t cColumn = FindColumn(header, "c");
    if (cColumn >= 0 && gColumn >= 0) {
        throw LinkFileError{csv.fileName, csv.line[0], gColumn + 1,
                            "columns c and g both name the lower asymptote; keep one"};
    }
    if (cColumn < 0) cColumn = gColumn;
    const std::int32_t modelColumn = FindColumn(header, "model");
    if (modelColumn < 0 && section.model.empty()) {
        throw LinkFileError{csv.fileName, csv.line[0], 1,
                            "the header has no column model, and the link file gives the test no model"};
    }
    const std::int32_t DColumn = FindColumn(header, "D");
    const std::int32_t uColumn = FindColumn(header, "u");
    table.slopeColumn = FindColumn(header, "a");
    table.locationColumn = FindColumn(header, "b");
    table.stepColumns = NumberedColumns(header, "b");
    table.nominalSlopeColumns = NumberedColumns(header, "a");
    table.nominalInterceptColumns = NumberedColumns(header, "c");

    std::set<std::string> ids;
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        if (csv.rows[row].size() > header.size()) {
            throw LinkFileError{csv.fileName, csv.line[row], static_cast<std::int64_t>(header.size() + 1),
                                "the row has " + std::to_string(csv.rows[row].size()) + " cells, the header " +
                                    std::to_string(header.size())};
        }
        const std::string& id = Cell(csv, row, table.idColumn);
        if (id.empty()) CellFault(csv, row, table.idColumn, "the item has no id");
        if (!ids.insert(id).second) CellFault(csv, row, table.idColumn, "item id " + id + " is given twice");
        MixedItem item;
        bool implied = false;
        ReadItemRow(section, table, row, id, modelColumn, DColumn, cColumn, uColumn, item, implied);
        table.items.push_back(std::move(item));
        table.impliedSlope.push_back(implied);
    }
    if (table.items.empty()) {
        throw LinkFileError{csv.fileName, csv.line[0], 1, "the table has a header and no items"};
    }
    // A one-parameter test has one slope.
    const MixedItem* first = nullptr;
    for (std::size_t r = 0; r < table.items.size(); ++r) {
        const MixedItem& item = table.items[r];
        if (item.model != ItemModel::OnePL) continue;
        if (first == nullptr) {
            first = &item;
        } else if (item.a != first->a) {
            CellFault(csv, r + 1, table.slopeColumn,
                      "item " + item.id + ": 1PL items share one slope a, and item " + first->id + " has another");
        }
    }
}

std::string RoundTripDecimal(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string CarriedItemTable(const ItemTable& table, double A, double K) {
    const CsvRows& csv = table.csv;
    std::vector<std::string> header = csv.rows[0];
    // A slope the table leaves to its model changes with A; without an a
    // column it goes into one added at the end.
    std::int32_t slopeColumn = table.slopeColumn;
    bool anyImplied = false;
    for (bool implied : table.impliedSlope) anyImplied = anyImplied || implied;
    if (anyImplied && A != 1.0 && slopeColumn < 0) {
        slopeColumn = static_cast<std::int32_t>(header.size());
        header.push_back("a");
    }
    std::string text;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        std::vector<std::string> cells = row == 0 ? header : csv.rows[row];
        cells.resize(header.size());
        if (row > 0) {
            const std::size_t r = row - 1;
            const MixedItem carried = CarriedOnto(table.items[r], A, K);
            const MixedItem& item = table.items[r];
            if (item.model == ItemModel::NRM) {
                for (std::size_t h = 0; h < carried.slopes.size(); ++h) {
                    cells[table.nominalSlopeColumns[h]] = RoundTripDecimal(carried.slopes[h]);
                    cells[table.nominalInterceptColumns[h]] = RoundTripDecimal(carried.intercepts[h]);
                }
            } else {
                if (!table.impliedSlope[r] || A != 1.0) cells[slopeColumn] = RoundTripDecimal(carried.a);
                if (IsDichotomous(item.model)) {
                    cells[table.locationColumn] = RoundTripDecimal(carried.b[0]);
                } else {
                    for (std::size_t k = 0; k < carried.b.size(); ++k) {
                        cells[table.stepColumns[k]] = RoundTripDecimal(carried.b[k]);
                    }
                }
            }
        }
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) line += ',';
            AppendCsvCell(line, cells[c]);
        }
        text += line + "\n";
    }
    return text;
}
