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
        const std::size_t row = r + 1;
        const MixedItem& item = table.items[r];
        const MixedItem carried = CarriedOnto(item, A, K);
        if (item.model == ItemModel::NRM) {
            for (std::size_t h = 0; h < carried.slopes.size(); ++h) {
                const std::string k = std::to_string(h + 1);
                CheckCarried(table, row, table.nominalSlopeColumns[h], "a" + k, carried.slopes[h], A, K);
                CheckCarried(table, row, table.nominalInterceptColumns[h], "c" + k, carried.intercepts[h], A, K);
            }
            continue;
        }
        CheckCarried(table, row, table.slopeColumn, "a", carried.a, A, K);
        if (IsDichotomous(item.model)) {
            CheckCarried(table, row, table.locationColumn, "b", carried.b[0], A, K);
            continue;
        }
        for (std::size_t k = 0; k < carried.b.size(); ++k) {
            CheckCarried(table, row, table.stepColumns[k], "b" + std::to_string(k + 1), carried.b[k], A, K);
        }
    }
}
