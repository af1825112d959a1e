// The reader of a weights file: CSV through libcsv, a header row naming the
// columns theta and weight, one point a row.
#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "linkfile/link_file_error.h"
#include "mixed/ability_weights.h"
#include "platform/platform.h"

namespace {

// One cell with the 1-based line and column of its first character.
struct CsvCell {
    std::string text;
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// The parse in progress: the rows so far, and where in the text the parser is.
struct CsvScan {
    std::vector<std::vector<CsvCell>> rows;
    std::vector<CsvCell> row;
    std::int64_t line = 1;          // of the byte being fed
    std::int64_t lineStart = 0;     // offset of that line's first byte
    std::int64_t offset = 0;        // of the byte being fed
    std::int64_t fieldStart = -1;   // offset of the current field's first visible byte, -1 before it
    std::int64_t fieldLine = 1;
    std::int64_t fieldLineStart = 0;
};

void TakeField(void* text, std::size_t length, void* data) {
    auto& scan = *static_cast<CsvScan*>(data);
    CsvCell cell;
    if (text != nullptr) cell.text.assign(static_cast<const char*>(text), length);
    // An empty field has no visible byte: it stands where its terminator is.
    if (scan.fieldStart >= 0) {
        cell.line = scan.fieldLine;
        cell.column = scan.fieldStart - scan.fieldLineStart + 1;
    } else {
        cell.line = scan.line;
        cell.column = scan.offset - scan.lineStart + 1;
    }
    scan.row.push_back(std::move(cell));
    scan.fieldStart = -1;
}

void TakeRow(int, void* data) {
    auto& scan = *static_cast<CsvScan*>(data);
    scan.rows.push_back(std::move(scan.row));
    scan.row.clear();
}

[[noreturn]] void Refuse(const std::string& file, const CsvCell& cell, const std::string& message) {
    throw LinkFileError{file, cell.line, cell.column, message};
}

// The rows of text. The text is fed a byte at a time, so that every field knows
// where it began; libcsv skips empty lines and trims blanks around unquoted fields.
std::vector<std::vector<CsvCell>> ParseCsv(const std::string& text, const std::string& file) {
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    CsvScan scan;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        scan.offset = static_cast<std::int64_t>(i);
        if (scan.fieldStart < 0 && byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n' && byte != ',') {
            scan.fieldStart = scan.offset;
            scan.fieldLine = scan.line;
            scan.fieldLineStart = scan.lineStart;
        }
        if (csv_parse(&parser, &byte, 1, TakeField, TakeRow, &scan) != 1) {
            const std::string reason = csv_strerror(csv_error(&parser));
            csv_free(&parser);
            Refuse(file, {"", scan.line, scan.offset - scan.lineStart + 1},
                   "not a CSV file (" + reason + "): a quote inside a field that is not quoted as a whole");
        }
        if (byte == '\n') {
            ++scan.line;
            scan.lineStart = scan.offset + 1;
        }
    }
    scan.offset = static_cast<std::int64_t>(text.size());
    if (csv_fini(&parser, TakeField, TakeRow, &scan) != 0) {
        csv_free(&parser);
        // The field that is still open starts at its opening quote.
        Refuse(file, {"", scan.fieldLine, scan.fieldStart - scan.fieldLineStart + 1},
               "not a CSV file: a quoted field is not closed");
    }
    csv_free(&parser);
    return scan.rows;
}

// The cell as a finite number, the whole cell read.
double FiniteNumber(const std::string& file, const CsvCell& cell, const char* column) {
    double value = 0.0;
    const char* first = cell.text.data();
    const char* last = first + cell.text.size();
    if (!cell.text.empty() && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (cell.text.empty() || error != std::errc() || end != last || !std::isfinite(value)) {
        Refuse(file, cell, std::string(column) + " \"" + cell.text + "\" is not a finite number");
    }
    return value;
}

}  // namespace

AbilityWeights ReadAbilityWeightsFile(const std::string& path, const std::string& shownName) {
    std::string content;
    std::int32_t osError = 0;
    const WholeRead read = ReadWholeFile(path, MAX_TABLE_FILE_BYTES, content, osError);
    if (read == WholeRead::Refused) throw WeightsFileOpenError{shownName, std::strerror(osError)};
    if (read == WholeRead::TooLarge) throw TooLargeError(shownName, content, MAX_TABLE_FILE_BYTES, "a weights file");
    const std::vector<std::vector<CsvCell>> rows = ParseCsv(content, shownName);
    if (rows.empty()) {
        Refuse(shownName, {"", 1, 1}, "the weights file is empty: it needs a header row with the columns "
                                      "theta and weight, then one point a row");
    }
    std::int64_t thetaColumn = -1, weightColumn = -1;
    const std::vector<CsvCell>& header = rows[0];
    for (std::size_t k = 0; k < header.size(); ++k) {
        std::int64_t* column = header[k].text == "theta" ? &thetaColumn : header[k].text == "weight" ? &weightColumn
                                                                                                      : nullptr;
        if (column == nullptr) continue;
        if (*column >= 0) Refuse(shownName, header[k], "the column " + header[k].text + " is named twice");
        *column = static_cast<std::int64_t>(k);
    }
    if (thetaColumn < 0 || weightColumn < 0) {
        Refuse(shownName, header[0], std::string("the header row has no column ") +
                                         (thetaColumn < 0 ? "theta" : "weight") +
                                         ": a weights file needs the columns theta and weight");
    }
    if (rows.size() == 1) Refuse(shownName, header[0], "the weights file has a header row but no points");
    AbilityWeights weights;
    double total = 0.0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<CsvCell>& row = rows[r];
        const auto needed = static_cast<std::size_t>(std::max(thetaColumn, weightColumn)) + 1;
        if (row.size() < needed) {
            const bool noTheta = row.size() <= static_cast<std::size_t>(thetaColumn);
            Refuse(shownName, row.back(),
                   "the row has " + std::to_string(row.size()) + " cells and none in the column " +
                       (noTheta ? "theta" : "weight") + " (cell " +
                       std::to_string((noTheta ? thetaColumn : weightColumn) + 1) + " of the header)");
        }
        const CsvCell& weightCell = row[static_cast<std::size_t>(weightColumn)];
        const double theta = FiniteNumber(shownName, row[static_cast<std::size_t>(thetaColumn)], "theta");
        const double weight = FiniteNumber(shownName, weightCell, "weight");
        if (weight < 0.0) Refuse(shownName, weightCell, "weight " + weightCell.text + " is negative: weights are 0 or more");
        weights.theta.push_back(theta);
        weights.weight.push_back(weight);
        total += weight;
    }
    if (!(total > 0.0) || !std::isfinite(total)) {
        Refuse(shownName, header[static_cast<std::size_t>(weightColumn)],
               !(total > 0.0) ? "the weights sum to 0: at least one point needs a positive weight"
                              : "the weights sum to more than the largest number");
    }
    return weights;
}
