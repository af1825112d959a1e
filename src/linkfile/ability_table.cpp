// Abilities of FROM examinees (columns id, theta and optionally se) carried
// onto the TO scale by theta* = A theta + K, se* = A se, in the table's own
// columns and order.
#include <csv.h>

#include <set>

#include "linkfile/link_file.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Blank(const std::string& cell) { return cell.empty() || cell == "NA"; }

std::string CsvCell(const std::string& cell, char separator) {
    if (cell.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) return cell;
    std::string quoted(2 * cell.size() + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), cell.data(), cell.size()));
    return quoted;
}

}  // namespace

void ReadAbilityRows(AbilityTable& table) {
    const CsvRows& csv = table.csv;
    const std::vector<std::string>& header = csv.rows[0];
    std::int32_t* const slots[] = {&table.idColumn, &table.thetaColumn, &table.seColumn};
    const char* const names[] = {"id", "theta", "se"};
    for (std::size_t c = 0; c < header.size(); ++c) {
        const auto place = static_cast<std::int64_t>(c + 1);
        if (header[c].empty() && c == 0) continue;   // R's row names, or the ids where no column id is
        std::int32_t known = -1;
        for (std::int32_t n = 0; n < 3; ++n) {
            if (Lower(header[c]) == names[n]) known = n;
        }
        if (known < 0) {
            throw LinkFileError{csv.fileName, csv.line[0], place,
                                "unknown column '" + header[c] + "'; allowed: id (or an empty first header cell), "
                                "theta and se"};
        }
        if (*slots[known] >= 0) {
            throw LinkFileError{csv.fileName, csv.line[0], place,
                                "column " + header[c] + " is named twice (first in column " +
                                    std::to_string(*slots[known] + 1) + ")"};
        }
        *slots[known] = static_cast<std::int32_t>(c);
    }
    if (table.idColumn < 0 && !header.empty() && header[0].empty()) table.idColumn = 0;
    if (table.idColumn < 0 || table.thetaColumn < 0) {
        throw LinkFileError{csv.fileName, csv.line[0], 1,
                            std::string("the header has no column ") + (table.idColumn < 0 ? "id" : "theta") +
                                ": an abilities table has the columns id, theta and optionally se"};
    }
    std::set<std::string> ids;
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        const std::vector<std::string>& cells = csv.rows[row];
        if (cells.size() != header.size()) {
            throw LinkFileError{csv.fileName, csv.line[row], static_cast<std::int64_t>(std::min(cells.size(), header.size()) + 1),
                                "the row has " + std::to_string(cells.size()) + " cells, the header " +
                                    std::to_string(header.size()) + "; every row has one cell a column"};
        }
        const std::string& id = cells[table.idColumn];
        if (id.empty()) throw LinkFileError{csv.fileName, csv.line[row], table.idColumn + 1, "the examinee has no id"};
        if (!ids.insert(id).second) {
            throw LinkFileError{csv.fileName, csv.line[row], table.idColumn + 1, "id " + id + " is given twice"};
        }
        double value = 0.0;
        CellNumber(csv, row, table.thetaColumn, value);
        if (table.seColumn >= 0 && CellNumber(csv, row, table.seColumn, value) && value < 0.0) {
            throw LinkFileError{csv.fileName, csv.line[row], table.seColumn + 1, "a standard error se is 0 or more"};
        }
    }
    if (csv.rows.size() < 2) throw LinkFileError{csv.fileName, csv.line[0], 1, "the table has a header and no abilities"};
}

void ReadAbilityTable(const std::string& fileName, AbilityTable& table) {
    table = AbilityTable{};
    ReadCsvRows(fileName, table.csv);
    ReadAbilityRows(table);
}

std::string CarriedAbilityTable(const AbilityTable& table, double A, double K) {
    const CsvRows& csv = table.csv;
    const char separator = csv.dialect.separator;
    std::string text;
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        std::vector<std::string> cells = csv.rows[row];
        double value = 0.0;
        if (row > 0 && !Blank(cells[table.thetaColumn]) && CellNumber(csv, row, table.thetaColumn, value)) {
            cells[table.thetaColumn] = TableNumber(csv, A * value + K);
        }
        if (row > 0 && table.seColumn >= 0 && CellNumber(csv, row, table.seColumn, value)) {
            cells[table.seColumn] = TableNumber(csv, A * value);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) text += separator;
            text += CsvCell(cells[c], separator);
        }
        text += '\n';
    }
    return text;
}
