// The check of the FROM items carried onto the TO scale: every parameter that
// the link moves must still be a finite number, or the carried table and the
// equating would hold infinities.
#include <cmath>
#include <cstdint>
#include <string>

#include "linkfile/link_file.h"

namespace {

// Refuses at the cell of row and column (the first cell where column is -1)
// when value, the cell's parameter name carried by A and K, is not finite.
void CheckCarried(const ItemTable& table, std::size_t row, std::int32_t column, const std::string& name,
                  double value, double A, double K) {
    if (std::isfinite(value)) return;
    const CsvRows& csv = table.csv;
    const std::string id = table.idColumn >= 0 && static_cast<std::size_t>(table.idColumn) < csv.rows[row].size()
                               ? csv.rows[row][table.idColumn]
                               : std::to_string(row);
    throw LinkFileError{csv.fileName, csv.line[row], column < 0 ? 1 : column + 1,
                        "item " + id + ": " + name + " carried onto the TO scale by A = " + RoundTripDecimal(A) +
                            ", K = " + RoundTripDecimal(K) + " is " + RoundTripDecimal(value) +
                            ", not a finite number: the parameter is too large for the link"};
}

}  // namespace

void CheckCarriedItems(const ItemTable& table, double A, double K) {
    for (std::size_t r = 0; r < table.items.size(); ++r) {
        for (const CarriedCell& cell : CarriedCells(table, r, A, K)) {
            CheckCarried(table, r + 1, cell.column, cell.name, cell.value, A, K);
        }
    }
}
