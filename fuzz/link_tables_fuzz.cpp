// Fuzz target: an item table of a link file from arbitrary bytes. Whatever the
// bytes hold, the table is read or refused with a placed fault; a table that is
// read has items its models allow, and its table carried onto another scale
// reads back as a table with the same rows.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "linkfile/link_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string fileName = "/tmp/cclink-link-tables-fuzz-" + std::to_string(getpid()) + ".csv";
    std::ofstream(fileName, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
    TestSection section;
    section.itemsFile = fileName;
    // The first byte chooses the section: a model or none, the layout, the separator.
    const std::uint8_t choice = size > 0 ? data[0] : 0;
    section.model = choice % 2 == 0 ? "GPCM" : "";
    section.layout = choice & 2 ? ParameterLayout::SlopeIntercept : ParameterLayout::Irt;
    section.dialect.separator = choice & 4 ? ';' : ',';
    section.dialect.decimalComma = (choice & 12) == 12;
    ItemTable table;
    try {
        ReadItemTable(section, table);
    } catch (const LinkFileError& error) {
        if (error.file != fileName || error.message.empty() || error.line < 0 || error.column < 0) std::abort();
        return 0;
    }
    for (const MixedItem& item : table.items) {
        const std::int32_t m = CategoryCount(item);
        if (m < 2 || m > MAX_ITEM_CATEGORIES + 1) std::abort();
        if (item.model != ItemModel::NRM && !(item.a > 0.0 && std::isfinite(item.a))) std::abort();
        if (item.model == ItemModel::ThreePL && !(item.c >= 0.0 && item.c < 1.0)) std::abort();
        if (item.model == ItemModel::GRM) {
            for (std::size_t k = 1; k < item.b.size(); ++k) {
                if (!(item.b[k] > item.b[k - 1])) std::abort();
            }
        }
    }
    const std::string carried = CarriedItemTable(table, 1.3, -0.2);
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << carried;
    CsvRows rows;
    ReadCsvRows(fileName, rows, section.dialect);
    if (rows.rows.size() != table.csv.rows.size()) std::abort();
    return 0;
}
