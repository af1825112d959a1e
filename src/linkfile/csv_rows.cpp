// CSV files of a link (item tables, anchor pairs, weights) read through libcsv
// into rows of cells, each row with the line it starts on.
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

void ReadCsvRows(const std::string& fileName, CsvRows& csv) {
    csv = CsvRows{};
    csv.fileName = fileName;
    std::string text = ReadInputFile(fileName, MAX_TABLE_FILE_BYTES, "a table");
    // A byte order mark, as spreadsheet programs write one, is no part of the header.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        throw LinkFileError{fileName, 0, 0, "cannot be parsed: out of memory"};
    }
    CsvReading reading;
    reading.csv = &csv;
    // One byte at a time, so that each row knows the line it starts on.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!reading.rowStarted && c != '\n' && c != '\r') {
            reading.rowStarted = true;
            reading.rowLine = reading.line;
        }
        if (csv_parse(&parser, &text[i], 1, EndField, EndRow, &reading) != 1) {
            const std::string why = csv_strerror(csv_error(&parser));
            csv_free(&parser);
            throw LinkFileError{fileName, reading.line, 0, "is not a CSV file: " + why +
                                                               " (a quote inside a quoted cell is written twice)"};
        }
        if (c == '\n') ++reading.line;
    }
    if (csv_fini(&parser, EndField, EndRow, &reading) != 0) {
        csv_free(&parser);
        throw LinkFileError{fileName, reading.rowLine, 0, "is not a CSV file: a quoted cell is not closed"};
    }
    csv_free(&parser);
    if (csv.rows.empty()) throw LinkFileError{fileName, 1, 1, "is empty: a header row is needed"};
}

std::int32_t FindColumn(const std::vector<std::string>& header, const std::string& name) {
    const std::string wanted = Lower(name);
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (Lower(header[c]) == wanted) return static_cast<std::int32_t>(c);
    }
    return -1;
}

bool CellNumber(const CsvRows& csv, std::size_t row, std::int32_t column, double& value) {
    if (column < 0 || static_cast<std::size_t>(column) >= csv.rows[row].size()) return false;
    const std::string& cell = csv.rows[row][column];
    if (cell.empty() || cell == "NA") return false;
    const char* first = cell.data();
    const char* last = cell.data() + cell.size();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        const std::string name = static_cast<std::size_t>(column) < csv.rows[0].size() ? csv.rows[0][column] : "";
        throw LinkFileError{csv.fileName, csv.line[row], column + 1,
                            "cell " + name + " holds '" + cell + "', which is not a finite number"};
    }
    return true;
}
