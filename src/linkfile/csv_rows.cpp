// CSV files of a link (item tables, anchor pairs, weights, abilities) read
// through libcsv into rows of cells, each row with the line it starts on.
#include <csv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "linkfile/link_file.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"

namespace {

struct CsvReading {
    CsvRows* csv = nullptr;
    std::vector<std::string> row;
    std::int64_t line = 1;            // the line of the byte being parsed
    std::int64_t rowLine = 0;         // the line the current row starts on
    bool rowStarted = false;
};

void EndField(void* field, std::size_t length, void* data) {
    CsvReading& reading = *static_cast<CsvReading*>(data);
    reading.row.emplace_back(field == nullptr ? std::string() : std::string(static_cast<char*>(field), length));
}

void EndRow(int, void* data) {
    CsvReading& reading = *static_cast<CsvReading*>(data);
    reading.csv->rows.push_back(std::move(reading.row));
    reading.csv->line.push_back(reading.rowLine);
    reading.row.clear();
    reading.rowStarted = false;
}

std::string Lower(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

const char* SeparatorWords(char separator) {
    return separator == ';' ? "semicolons" : separator == '\t' ? "tabs" : "commas";
}

const char* SeparatorKey(char separator) {
    return separator == ';' ? "separator = \";\" (and decimal = \",\" for R's write.csv2)"
           : separator == '\t' ? "separator = \"\\t\""
                               : "separator = \",\" (the default)";
}

// A header that holds none of separator but another separator of tables
// (outside quotes) is refused, naming the one it has.
void CheckHeaderSeparator(const std::string& text, const std::string& fileName, char separator) {
    bool quoted = false;
    bool seen[3] = {false, false, false};
    const char separators[3] = {',', ';', '\t'};
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '\n' || c == '\r')) break;
        if (quoted) continue;
        for (int s = 0; s < 3; ++s) seen[s] = seen[s] || c == separators[s];
    }
    for (int s = 0; s < 3; ++s) {
        if (separators[s] == separator && seen[s]) return;
    }
    for (int s = 0; s < 3; ++s) {
        if (!seen[s]) continue;
        throw LinkFileError{fileName, 1, 1,
                            std::string("the header is separated by ") + SeparatorWords(separators[s]) +
                                ", not by " + SeparatorWords(separator) + ": give " + SeparatorKey(separators[s]) +
                                " in the test's section of the link file"};
    }
}

}  // namespace

std::string ReadInputFile(const std::string& fileName, std::size_t maxBytes, const std::string& what) {
    std::error_code error;
    if (std::filesystem::is_directory(Utf8Path(fileName), error)) throw LinkInputError{fileName, std::strerror(EISDIR)};
    std::string content;
    std::int32_t osError = 0;
    const WholeRead read = ReadWholeFile(fileName, maxBytes, content, osError);
    if (read == WholeRead::Refused) throw LinkInputError{fileName, std::strerror(osError)};
    if (read == WholeRead::TooLarge) throw TooLargeError(fileName, content, maxBytes, what);
    return content;
}

void ReadCsvRows(const std::string& fileName, CsvRows& csv, const CsvDialect& dialect) {
    ParseCsvText(ReadInputFile(fileName, MAX_TABLE_FILE_BYTES, "a table"), fileName, dialect, csv);
}

void ParseCsvText(std::string text, const std::string& fileName, const CsvDialect& dialect, CsvRows& csv) {
    csv = CsvRows{};
    csv.fileName = fileName;
    csv.dialect = dialect;
    // A byte order mark, as spreadsheet programs write one, is no part of the header.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    CheckHeaderSeparator(text, fileName, dialect.separator);

    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        throw LinkFileError{fileName, 0, 0, "cannot be parsed: out of memory"};
    }
    csv_set_delim(&parser, static_cast<unsigned char>(dialect.separator));
    CsvReading reading;
    reading.csv = &csv;
    // One byte at a time, so that each row knows the line it starts on. A line
    // ends at LF, CR LF or a CR alone.
    char previous = '\0';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!reading.rowStarted && c != '\n' && c != '\r') {
            reading.rowStarted = true;
            reading.rowLine = reading.line;
        }
        if (csv_parse(&parser, &text[i], 1, EndField, EndRow, &reading) != 1) {
            const std::string why = csv_strerror(csv_error(&parser));
            const auto column = static_cast<std::int64_t>(reading.row.size() + 1);
            csv_free(&parser);
            throw LinkFileError{fileName, reading.line, column,
                                "is not a CSV file: " + why +
                                    " (a cell that holds a quote is quoted as a whole, its quotes written twice)"};
        }
        if (c == '\r' || (c == '\n' && previous != '\r')) ++reading.line;
        previous = c;
    }
    const auto openColumn = static_cast<std::int64_t>(reading.row.size() + 1);
    if (csv_fini(&parser, EndField, EndRow, &reading) != 0) {
        csv_free(&parser);
        throw LinkFileError{fileName, reading.rowLine, openColumn, "is not a CSV file: a quoted cell is not closed"};
    }
    csv_free(&parser);
    if (csv.rows.empty()) throw LinkFileError{fileName, 1, 1, "is empty: a header row is needed"};
}

std::int32_t FindColumn(const std::vector<std::string>& header, const std::string& name) {
    const std::string wanted = Lower(name);
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (header[c].size() == wanted.size() && Lower(header[c]) == wanted) return static_cast<std::int32_t>(c);
    }
    return -1;
}

bool CellNumber(const CsvRows& csv, std::size_t row, std::int32_t column, double& value) {
    if (column < 0 || static_cast<std::size_t>(column) >= csv.rows[row].size()) return false;
    std::string cell = csv.rows[row][column];
    if (cell.empty() || cell == "NA") return false;
    bool written = true;
    if (csv.dialect.decimalComma) {
        // Under decimal commas a point is no part of a number.
        written = cell.find('.') == std::string::npos;
        std::replace(cell.begin(), cell.end(), ',', '.');
    }
    const char* first = cell.data();
    const char* last = cell.data() + cell.size();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (!written || error != std::errc() || end != last || !std::isfinite(value)) {
        const std::string name = static_cast<std::size_t>(column) < csv.rows[0].size() ? csv.rows[0][column] : "";
        throw LinkFileError{csv.fileName, csv.line[row], column + 1,
                            "cell " + name + " holds '" + csv.rows[row][column] + "', which is not a finite number" +
                                (csv.dialect.decimalComma ? " with decimal commas" : "")};
    }
    return true;
}

std::string TableNumber(const CsvRows& csv, double value) {
    std::string text = RoundTripDecimal(value);
    if (csv.dialect.decimalComma) std::replace(text.begin(), text.end(), '.', ',');
    return text;
}
