// The link command: a link file (TOML) that names two item tables (CSV), the
// anchors, the criterion, its weights and the outputs; read and checked whole
// before anything is written. Every fault of a file is thrown as LinkFileError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "equating/equating.h"
#include "linkfile/link_file_error.h"
#include "linking/link_record.h"
#include "linking/mixed_link.h"
#include "models/ability_weights.h"
#include "models/mixed_items.h"
#include "options/options.h"

// Exit statuses of the link command (besides 0, done, and 1, a link that fails).
constexpr std::int32_t LINK_USAGE_STATUS = 64;
constexpr std::int32_t LINK_DATA_STATUS = 65;
constexpr std::int32_t LINK_NO_INPUT_STATUS = 66;
constexpr std::int32_t LINK_CANNOT_CREATE_STATUS = 73;
constexpr std::int32_t LINK_FAILURE_STATUS = 1;

// Limits of a link file.
constexpr std::int32_t MIN_LINK_POINTS = 2;
constexpr std::int32_t MAX_LINK_POINTS = 1001;
constexpr std::int32_t DEFAULT_LINK_POINTS = 41;
constexpr std::int32_t MAX_ITEM_CATEGORIES = 64;   // categories of one item

// An input that cannot be opened (exit status 66).
struct LinkInputError {
    std::string file;
    std::string reason;
};

// Where a value stands in its file (1-based; 0 where it has no place).
struct SourcePlace {
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// The whole content of the input file fileName, at most maxBytes; one that
// cannot be opened or read throws LinkInputError, a larger one LinkFileError
// placed at the first byte past the bound (what names the kind of file).
std::string ReadInputFile(const std::string& fileName, std::size_t maxBytes, const std::string& what);

// Refuses (LinkFileError at the place) a link file whose arrays and inline
// tables nest deeper, or whose keys and table headers have more dotted parts,
// than any link file needs, before the TOML library reads it.
void CheckTomlShape(const std::string& content, const std::string& fileName);

// How a table separates its cells and writes its decimals (R's write.csv:
// commas and points; write.csv2: semicolons and commas).
struct CsvDialect {
    char separator = ',';
    bool decimalComma = false;
};

// A CSV file as rows of trimmed cells, each row with the line it starts on.
// The name stands for the file in every message (a data frame's name will do).
struct CsvRows {
    std::string fileName;
    CsvDialect dialect;
    std::vector<std::vector<std::string>> rows;   // rows[0]: the header
    std::vector<std::int64_t> line;
};

// Reads the CSV file fileName (libcsv), at most MAX_TABLE_FILE_BYTES. A file
// that cannot be opened throws LinkInputError; a malformed or larger one
// LinkFileError.
void ReadCsvRows(const std::string& fileName, CsvRows& csv, const CsvDialect& dialect = {});

// The rows of text, as ReadCsvRows reads a file's content: a byte order mark
// skipped; a line ends at LF, CR LF or CR; a header that is separated by
// another separator than dialect's is refused naming it; a syntax fault is
// placed at its line and the 1-based column of its cell.
void ParseCsvText(std::string text, const std::string& fileName, const CsvDialect& dialect, CsvRows& csv);

// value as a cell of csv: the shortest decimal that reads back to it, with the
// table's decimal mark.
std::string TableNumber(const CsvRows& csv, double value);

// The column of a header named name (case-insensitive), or -1.
std::int32_t FindColumn(const std::vector<std::string>& header, const std::string& name);

// A cell as a finite number: Out value. "" and "NA" are absent (false); any
// other text that is not a finite number throws LinkFileError at the cell.
bool CellNumber(const CsvRows& csv, std::size_t row, std::int32_t column, double& value);

// The model whose key (ItemModelKey) a table or link file gives, in any case
// (false: no model has it).
bool ModelFromName(const std::string& text, ItemModel& model);
constexpr const char* ALLOWED_MODELS = "1PL, 2PL, 3PL, GRM, GPCM, PCM or NRM";

// How a table gives its items' parameters: the IRT layout (a, b, c or g;
// a, b1 ... bk; nominal a1 ... am, c1 ... cm) or the slope-intercept layout
// (a1, d, g; a1, d1 ... dk; a1, ak0 ... akm, d0 ... dm).
enum class ParameterLayout : std::int32_t { Irt, SlopeIntercept };

// One test as its section of the link file describes it.
struct TestSection {
    std::string itemsFile;     // the table, relative to the current directory
    SourcePlace itemsPlace;
    std::string linkFile;      // where the section stands ("" for a table alone)
    bool DGiven = false;
    double D = 1.0;
    std::string model;         // "" when each row names its own
    SourcePlace modelPlace;
    ParameterLayout layout = ParameterLayout::Irt;
    CsvDialect dialect;
    std::vector<std::string> extraColumns;   // carried through untouched
    SourcePlace extraColumnsPlace;
    std::string covarianceFile;   // the item estimates' covariances ("": taken as known without error)
};

// One test's item table: the table's cells, the items read from them in
// row order, and the column of each item parameter.
struct ItemTable {
    CsvRows csv;
    ParameterLayout layout = ParameterLayout::Irt;
    std::vector<MixedItem> items;     // items[r] from csv.rows[r + 1]
    std::vector<bool> modelFromCells; // per item: no model given, the cells it fills decided it
    std::int32_t idColumn = -1;
    std::int32_t slopeColumn = -1;    // a (slope-intercept: a1)
    std::int32_t locationColumn = -1; // b
    std::int32_t interceptColumn = -1;   // slope-intercept d
    std::vector<std::int32_t> stepColumns;        // b1, b2, ... (slope-intercept GRM: d1, d2, ...)
    std::vector<std::int32_t> nominalSlopeColumns;       // a1, a2, ... (slope-intercept: ak0, ak1, ...)
    std::vector<std::int32_t> nominalInterceptColumns;   // c1, c2, ... (slope-intercept: d0, d1, ...)
    std::vector<bool> impliedSlope;   // per item: a 1PL or PCM slope the table does not give
};

// Reads a test's item table under its section's defaults.
void ReadItemTable(const TestSection& section, ItemTable& table);

// Checks the rows already in table.csv (a file's or a data frame's) under the
// section's defaults and reads their items into table; every fault throws
// LinkFileError at its row and 1-based column.
void ReadItemRows(const TestSection& section, ItemTable& table);

// The table of every FROM item carried onto the TO scale: the input's columns,
// ids and order, each parameter replaced by its carried value as the shortest
// decimal that reads back to the same double, every other cell as it was.
std::string CarriedItemTable(const ItemTable& table, double A, double K);

// Abilities of FROM examinees: a table with the columns id (or an empty first
// header cell), theta and optionally se; an empty or NA theta or se is a
// missing value and stays missing.
struct AbilityTable {
    CsvRows csv;
    std::int32_t idColumn = -1;
    std::int32_t thetaColumn = -1;
    std::int32_t seColumn = -1;
};

// Reads the abilities table fileName; a fault throws LinkFileError at its cell.
void ReadAbilityTable(const std::string& fileName, AbilityTable& table);

// Checks the rows already in table.csv (a file's or a data frame's): known
// columns, one cell a column, unique ids, numbers, se not below 0.
void ReadAbilityRows(AbilityTable& table);

// The abilities carried onto the TO scale: theta* = A theta + K, se* = A se,
// every other cell as it was.
std::string CarriedAbilityTable(const AbilityTable& table, double A, double K);

// One parameter of an item carried onto the TO scale: its column (-1: a slope
// the table leaves out), its name in the table's layout and its value.
struct CarriedCell {
    std::int32_t column = -1;
    std::string name;
    double value = 0.0;
};

// The carried parameters of table's item r, in the table's own layout.
std::vector<CarriedCell> CarriedCells(const ItemTable& table, std::size_t r, double A, double K);

// Refuses (LinkFileError at the cell) a FROM item of table whose parameter,
// carried onto the TO scale by A and K, is not a finite number.
void CheckCarriedItems(const ItemTable& table, double A, double K);

// The shortest decimal that reads back to value.
std::string RoundTripDecimal(double value);

// How the points and weights of one scale are made.
struct GridSection {
    WeightsKind kind = WeightsKind::Uniform;
    SourcePlace weightsPlace;
    std::int32_t points = DEFAULT_LINK_POINTS;
    SourcePlace pointsPlace;
    double low = -4.0;
    double high = 4.0;
    SourcePlace rangePlace;
    double mean = 0.0;
    double sd = 1.0;
    SourcePlace sdPlace;
    std::string weightsFile;           // for a file: relative to the current directory
};

// The points and weights of grid (a weights file read through libcsv, columns
// theta and weight).
void MakeLinkGrid(const GridSection& section, const std::string& linkFile, LinkGrid& grid);

// An anchor pair named by the two ids.
struct AnchorName {
    std::string from;
    std::string to;
    std::string file;   // where it is named
    SourcePlace place;
};

// An id that [anchors] exclude drops from the pairs, with the reason given.
struct ExcludedAnchor {
    std::string id;
    std::string reason;   // "" when none is given
    SourcePlace place;
};

// The whole link file.
struct LinkFile {
    std::string fileName;
    std::string title;
    TestSection from;
    TestSection to;
    bool anchorsGiven = false;
    std::vector<AnchorName> anchors;
    bool anchorsIgnoreCase = false;    // ids of the two tables matched without regard to case
    std::vector<ExcludedAnchor> excluded;
    std::string abilities;             // [from] abilities: FROM-scale abilities to carry ("": none)
    SourcePlace abilitiesPlace;
    CurveCriterion method = CurveCriterion::StockingLord;
    bool symmetric = false;
    GridSection toScale;
    GridSection fromScale;
    bool fixAGiven = false;
    bool fixA = false;
    SourcePlace fixAPlace;
    bool startGiven = false;
    double startA = 1.0;
    double startK = 0.0;
    // The outputs, relative to the current directory ("": not asked).
    std::string outputItems;
    std::string report;
    std::string json;
    std::string plot;
    std::string outputEquating;        // the conversion table
    std::string outputAbilities;       // the abilities carried onto the TO scale
    SourcePlace outputItemsPlace, reportPlace, jsonPlace, plotPlace, outputEquatingPlace, outputAbilitiesPlace;
    // The equating after the link ([equate]).
    bool equateGiven = false;
    EquatingRequest equate;
    // The test of the anchors after the link ([drift]).
    DriftRequest drift;
};

// Reads the link file fileName (toml++), with every path in it taken relative to
// its directory. A file that cannot be opened throws LinkInputError; a fault in
// it LinkFileError.
void ReadLinkFile(const std::string& fileName, LinkFile& link);

// The key among allowed nearest to key (edit distance, case-insensitive).
std::string NearestKey(const std::string& key, const std::vector<std::string>& allowed);

// The tables and pairs of a link file, checked, as one problem.
struct LinkInputs {
    ItemTable from;
    ItemTable to;
    std::vector<std::int32_t> fromIndex;   // per pair: the item's index in its table
    std::vector<std::int32_t> toIndex;
    // Each test's covariances over every item it names (each parameter's pair
    // the item's place in its table); the problem holds the anchors' part.
    AnchorCovariance fromCovariance;
    AnchorCovariance toCovariance;
    std::vector<std::size_t> fromAnchorRows;   // each parameter of the problem's part: its row in the whole
    std::vector<std::size_t> toAnchorRows;
    MixedLinkProblem problem;
    bool abilitiesGiven = false;
    AbilityTable abilities;
};

// Reads the tables and the anchors of link and pairs them; a pair of different
// models or category counts, an anchor id missing from its table, or an id
// paired twice throws LinkFileError.
void ReadLinkInputs(const LinkFile& link, LinkInputs& inputs);

// value with six decimals ("-" when not finite; never "-0.000000").
std::string Fixed6(double value);

// The rest of the link problem (Out: inputs.problem) from the link file: its
// title, criterion and start, each anchor's row, each scale's words and the
// drift test asked for.
void CompleteLinkProblem(const LinkFile& link, LinkInputs& inputs);

// The equating that link asks for after its link (A, K of the criterion that
// carries the result), with every equivalent's standard error where a test's
// covariances are given.
EquatingResult LinkEquating(const LinkFile& link, const LinkInputs& inputs, double A, double K);
