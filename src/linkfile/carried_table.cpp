// The item table written back with every FROM item carried onto the TO scale:
// the input's columns, ids, order, layout, separator and decimal mark; and the
// carried values themselves, which the link command checks before it writes.
#include <csv.h>

#include "linkfile/link_file.h"

namespace {

// Appends cell to line as a CSV cell: quoted (libcsv) where it needs to be.
void AppendCsvCell(std::string& line, const std::string& cell, char separator) {
    const std::string special = std::string("\"\r\n") + separator;
    const bool plain = cell.find_first_of(special) == std::string::npos &&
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

double CellValue(const CsvRows& csv, std::size_t row, std::int32_t column) {
    double value = 0.0;
    CellNumber(csv, row, column, value);
    return value;
}

std::string Numbered(const char* stem, std::size_t k) { return stem + std::to_string(k); }

// The carried cells of a row of the IRT layout: a* = a / A, every b,
// boundary and step A b + K, c unchanged; nominal a*_h = a_h / A,
// c*_h = c_h - a_h K / A.
void CarryIrtRow(const ItemTable& table, std::size_t r, double A, double K, std::vector<CarriedCell>& cells) {
    const MixedItem& item = table.items[r];
    const MixedItem carried = CarriedOnto(item, A, K);
    if (item.model == ItemModel::NRM) {
        for (std::size_t h = 0; h < carried.slopes.size(); ++h) {
            cells.push_back({table.nominalSlopeColumns[h], Numbered("a", h + 1), carried.slopes[h]});
            cells.push_back({table.nominalInterceptColumns[h], Numbered("c", h + 1), carried.intercepts[h]});
        }
        return;
    }
    if (!table.impliedSlope[r] || A != 1.0) cells.push_back({table.slopeColumn, "a", carried.a});
    if (IsDichotomous(item.model)) {
        cells.push_back({table.locationColumn, "b", carried.b[0]});
        return;
    }
    for (std::size_t k = 0; k < carried.b.size(); ++k) {
        cells.push_back({table.stepColumns[k], Numbered("b", k + 1), carried.b[k]});
    }
}

// The carried cells of a row of the slope-intercept layout, from its own
// cells: a1* = a1 / A, every intercept d* = d - a1 s K / A with s the
// category's score (1 for a dichotomous or graded item, ak_k otherwise).
void CarrySlopeInterceptRow(const ItemTable& table, std::size_t r, double A, double K,
                            std::vector<CarriedCell>& cells) {
    const CsvRows& csv = table.csv;
    const std::size_t row = r + 1;
    const MixedItem& item = table.items[r];
    const double a1 = table.impliedSlope[r] ? 1.0 : CellValue(csv, row, table.slopeColumn);
    if (!table.impliedSlope[r] || A != 1.0) cells.push_back({table.slopeColumn, "a1", a1 / A});
    auto carry = [&](std::int32_t column, const std::string& name, double score) {
        cells.push_back({column, name, CellValue(csv, row, column) - a1 * score * K / A});
    };
    if (IsDichotomous(item.model)) {
        carry(table.interceptColumn, "d", 1.0);
    } else if (item.model == ItemModel::GRM) {
        for (std::size_t k = 0; k < item.b.size(); ++k) carry(table.stepColumns[k], Numbered("d", k + 1), 1.0);
    } else {
        const std::size_t m = static_cast<std::size_t>(CategoryCount(item));
        for (std::size_t k = 0; k < m; ++k) {
            carry(table.nominalInterceptColumns[k], Numbered("d", k), CellValue(csv, row, table.nominalSlopeColumns[k]));
        }
    }
}

}  // namespace

std::vector<CarriedCell> CarriedCells(const ItemTable& table, std::size_t r, double A, double K) {
    std::vector<CarriedCell> cells;
    if (table.layout == ParameterLayout::Irt) {
        CarryIrtRow(table, r, A, K, cells);
    } else {
        CarrySlopeInterceptRow(table, r, A, K, cells);
    }
    return cells;
}

std::string CarriedItemTable(const ItemTable& table, double A, double K) {
    const CsvRows& csv = table.csv;
    std::vector<std::string> header = csv.rows[0];
    // A slope the table leaves to its model changes with A; without a slope
    // column it goes into one added at the end.
    std::int32_t slopeColumn = table.slopeColumn;
    bool anyImplied = false;
    for (bool implied : table.impliedSlope) anyImplied = anyImplied || implied;
    if (anyImplied && A != 1.0 && slopeColumn < 0) {
        slopeColumn = static_cast<std::int32_t>(header.size());
        header.push_back(table.layout == ParameterLayout::Irt ? "a" : "a1");
    }
    const char separator = csv.dialect.separator;
    std::string text;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        std::vector<std::string> cells = row == 0 ? header : csv.rows[row];
        cells.resize(header.size());
        if (row > 0) {
            for (const CarriedCell& cell : CarriedCells(table, row - 1, A, K)) {
                cells[cell.column < 0 ? slopeColumn : cell.column] = TableNumber(csv, cell.value);
            }
        }
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) line += separator;
            AppendCsvCell(line, cells[c], separator);
        }
        text += line + "\n";
    }
    return text;
}
