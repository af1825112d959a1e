// Item tables: one item a row under a header of named columns in any order,
// in the IRT or the slope-intercept layout, read into mixed-format items; a
// row's model is its model cell's, its section's, or the one its cells fill.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "linkfile/item_columns.h"
#include "linkfile/link_file.h"

bool ModelFromName(const std::string& text, ItemModel& model) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const ItemModel known : ITEM_MODELS) {
        if (upper == ItemModelKey(known)) {
            model = known;
            return true;
        }
    }
    return false;
}

namespace {

// One row being read: the table, its row and id, and the columns that no
// item keeps.
struct Row {
    const TestSection& section;
    ItemTable& table;
    std::size_t row;
    std::string id;
    std::int32_t modelColumn = -1;
    std::int32_t DColumn = -1;
    std::int32_t asymptoteColumn = -1;
    std::int32_t upperColumn = -1;
};

// The cell's text ("" beyond the row's end).
const std::string& Cell(const CsvRows& csv, std::size_t row, std::int32_t column) {
    static const std::string EMPTY;
    if (column < 0 || static_cast<std::size_t>(column) >= csv.rows[row].size()) return EMPTY;
    return csv.rows[row][column];
}

bool Blank(const std::string& cell) { return cell.empty() || cell == "NA"; }

bool Filled(const Row& r, std::int32_t column) { return !Blank(Cell(r.table.csv, r.row, column)); }

bool AnyFilled(const Row& r, const std::vector<std::int32_t>& columns) {
    return std::any_of(columns.begin(), columns.end(), [&](std::int32_t column) { return Filled(r, column); });
}

[[noreturn]] void CellFault(const CsvRows& csv, std::size_t row, std::int32_t column, const std::string& what) {
    throw LinkFileError{csv.fileName, csv.line[row], column < 0 ? 1 : column + 1, what};
}

[[noreturn]] void Fault(const Row& r, std::int32_t column, const std::string& what) {
    CellFault(r.table.csv, r.row, column, "item " + r.id + ": " + what);
}

std::string Name(const Row& r, std::int32_t column) { return r.table.csv.rows[0][column]; }

// The first column of columns that the header has (-1: none).
std::int32_t FirstColumn(const std::vector<std::int32_t>& columns) {
    for (std::int32_t column : columns) {
        if (column >= 0) return column;
    }
    return -1;
}

// The values of the numbered cells of a row, up to the first blank one; a
// further cell that is given throws (the numbers have a gap). first is the
// number of columns[0] (stem1 or stem0).
std::vector<double> NumberedValues(const Row& r, const std::vector<std::int32_t>& columns, const std::string& stem,
                                   std::int32_t first) {
    std::vector<double> values;
    bool ended = false;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        double value = 0.0;
        const bool given = CellNumber(r.table.csv, r.row, columns[k], value);
        if (given && ended) {
            Fault(r, columns[k],
                  stem + std::to_string(k + first) + " is given but " + stem +
                      std::to_string(values.size() + first) + " is not: the numbered cells must have no gap");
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
void CheckUnused(const Row& r, std::int32_t column, ItemModel model, const double* neutral = nullptr) {
    if (column < 0 || !Filled(r, column)) return;
    double value = 0.0;
    if (neutral != nullptr && CellNumber(r.table.csv, r.row, column, value) && value == *neutral) return;
    Fault(r, column, std::string("model ") + ItemModelKey(model) + " does not use cell " + Name(r, column) +
                         "; leave it empty or NA" + (neutral != nullptr ? " (or " + RoundTripDecimal(*neutral) + ")" : ""));
}

void CheckUnusedAll(const Row& r, const std::vector<std::int32_t>& columns, ItemModel model) {
    for (std::int32_t column : columns) CheckUnused(r, column, model);
}

double NeededNumber(const Row& r, std::int32_t column, const std::string& name, ItemModel model) {
    if (column < 0) {
        Fault(r, 0, std::string("model ") + ItemModelKey(model) + " needs a column " + name + ", which the header lacks");
    }
    double value = 0.0;
    if (!CellNumber(r.table.csv, r.row, column, value)) {
        Fault(r, column, std::string("model ") + ItemModelKey(model) + " needs a number in cell " + Name(r, column));
    }
    return value;
}

const char* MODEL_HINT = "add a column model (1PL, 2PL, 3PL, GRM, GPCM, PCM or NRM) or model = \"...\" in the "
                         "test's section of the link file";

// The model that the row's filled cells imply, when none is given.
ItemModel ModelFromCells(const Row& r) {
    const ItemTable& t = r.table;
    const bool irt = t.layout == ParameterLayout::Irt;
    const bool dichotomous = Filled(r, irt ? t.locationColumn : t.interceptColumn);
    const bool steps = irt ? AnyFilled(r, t.stepColumns) : !AnyFilled(r, t.nominalSlopeColumns) &&
                                                               AnyFilled(r, t.nominalInterceptColumns);
    const bool nominal = irt ? AnyFilled(r, t.nominalSlopeColumns) || AnyFilled(r, t.nominalInterceptColumns)
                             : AnyFilled(r, t.nominalSlopeColumns);
    if (dichotomous + steps + nominal > 1) {
        Fault(r, std::max(r.modelColumn, 0), "the cells it fills are of more than one model; " + std::string(MODEL_HINT));
    }
    if (dichotomous) {
        double g = 0.0;
        if (CellNumber(t.csv, r.row, r.asymptoteColumn, g) && g != 0.0) return ItemModel::ThreePL;
        return Filled(r, t.slopeColumn) ? ItemModel::TwoPL : ItemModel::OnePL;
    }
    if (steps) {
        if (!irt) return ItemModel::GRM;
        Fault(r, FirstColumn(t.stepColumns),
              "b1 ... are the boundaries of a GRM item or the steps of a GPCM item; " + std::string(MODEL_HINT));
    }
    if (nominal) {
        if (irt) return ItemModel::NRM;
        // Scores ak_k = k are the partial credit model's.
        for (std::size_t k = 0; k < t.nominalSlopeColumns.size(); ++k) {
            double ak = 0.0;
            if (CellNumber(t.csv, r.row, t.nominalSlopeColumns[k], ak) && ak != static_cast<double>(k)) {
                return ItemModel::NRM;
            }
        }
        return ItemModel::GPCM;
    }
    Fault(r, std::max(r.modelColumn, 0), "the row fills no parameter cell");
}

// The row's model: its model cell, its section's model, or its cells (Out: fromCells).
ItemModel DecideModel(const Row& r, bool& fromCells) {
    fromCells = false;
    ItemModel model = ItemModel::TwoPL;
    const std::string& cell = Cell(r.table.csv, r.row, r.modelColumn);
    if (!Blank(cell)) {
        if (!ModelFromName(cell, model)) {
            Fault(r, r.modelColumn, "unknown model '" + cell + "'; allowed: " + ALLOWED_MODELS);
        }
        return model;
    }
    if (!r.section.model.empty()) {
        ModelFromName(r.section.model, model);
        return model;
    }
    fromCells = true;
    return ModelFromCells(r);
}

// The slope of the item (Out: item.a, implied).
void ReadSlope(const Row& r, ItemModel model, MixedItem& item, bool& implied) {
    const std::int32_t column = r.table.slopeColumn;
    const std::string name = r.table.layout == ParameterLayout::Irt ? "a" : "a1";
    implied = false;
    if (model == ItemModel::OnePL || model == ItemModel::PCM) {
        double a = 0.0;
        if (!CellNumber(r.table.csv, r.row, column, a)) {
            implied = true;
            return;
        }
        if (model == ItemModel::PCM && a != 1.0) Fault(r, column, "model PCM has slope 1; leave " + name + " empty or 1");
        if (!(a > 0.0)) Fault(r, column, "slope " + name + " must be above 0");
        item.a = a;
        return;
    }
    item.a = NeededNumber(r, column, name, model);
    if (!(item.a > 0.0)) Fault(r, column, "slope " + name + " must be above 0");
}

void ReadAsymptote(const Row& r, ItemModel model, MixedItem& item) {
    const double zero = 0.0;
    if (model != ItemModel::ThreePL) {
        CheckUnused(r, r.asymptoteColumn, model, &zero);
        return;
    }
    if (r.asymptoteColumn < 0) {
        Fault(r, 0, "model 3PL needs its lower asymptote: the header has no column c or g (0 is not assumed)");
    }
    double c = 0.0;
    if (!CellNumber(r.table.csv, r.row, r.asymptoteColumn, c)) {
        Fault(r, r.asymptoteColumn,
              "model 3PL needs its lower asymptote in cell " + Name(r, r.asymptoteColumn) + " (0 is not assumed)");
    }
    if (!(c >= 0.0 && c < 1.0)) Fault(r, r.asymptoteColumn, "lower asymptote " + Name(r, r.asymptoteColumn) + " must be in [0, 1)");
    item.c = c;
}

void CheckIncreasing(const Row& r, const MixedItem& item) {
    for (std::size_t k = 1; k < item.b.size(); ++k) {
        if (item.b[k] > item.b[k - 1]) continue;
        Fault(r, r.table.stepColumns[k],
              r.table.layout == ParameterLayout::Irt
                  ? "GRM boundaries must increase: b" + std::to_string(k + 1) + " is not above b" + std::to_string(k)
                  : "GRM intercepts must decrease: d" + std::to_string(k + 1) + " is not below d" + std::to_string(k));
    }
}

// The parameters of a row of the IRT layout.
void ReadIrtParameters(const Row& r, ItemModel model, MixedItem& item, bool& implied) {
    const ItemTable& t = r.table;
    const double zero = 0.0;
    if (model == ItemModel::NRM) {
        CheckUnused(r, t.slopeColumn, model);
        CheckUnused(r, t.locationColumn, model);
        CheckUnused(r, r.asymptoteColumn, model, &zero);
        CheckUnusedAll(r, t.stepColumns, model);
        item.slopes = NumberedValues(r, t.nominalSlopeColumns, "a", 1);
        item.intercepts = NumberedValues(r, t.nominalInterceptColumns, "c", 1);
        if (item.slopes.size() < 2) {
            Fault(r, FirstColumn(t.nominalSlopeColumns), "model NRM needs the slopes a1, a2, ... of at least two categories");
        }
        if (item.intercepts.size() != item.slopes.size()) {
            Fault(r, FirstColumn(t.nominalInterceptColumns),
                  "model NRM has " + std::to_string(item.slopes.size()) + " slopes a1... and " +
                      std::to_string(item.intercepts.size()) + " intercepts c1...; they must be as many");
        }
        return;
    }
    CheckUnusedAll(r, t.nominalSlopeColumns, model);
    CheckUnusedAll(r, t.nominalInterceptColumns, model);
    ReadSlope(r, model, item, implied);
    ReadAsymptote(r, model, item);
    if (IsDichotomous(model)) {
        CheckUnusedAll(r, t.stepColumns, model);
        item.b = {NeededNumber(r, t.locationColumn, "b", model)};
        return;
    }
    CheckUnused(r, t.locationColumn, model);
    item.b = NumberedValues(r, t.stepColumns, "b", 1);
    if (item.b.empty()) {
        Fault(r, FirstColumn(t.stepColumns),
              std::string("model ") + ItemModelKey(model) + " needs b1 (and b2, ... for more categories)");
    }
    if (model == ItemModel::GRM) CheckIncreasing(r, item);
}

// value, a parameter converted from the cell at column, which must stay a
// finite number (a tiny a1 can carry -d / a1 past the largest double).
double Converted(const Row& r, std::int32_t column, double value, const std::string& what) {
    if (!std::isfinite(value)) {
        Fault(r, column, what + " converted from cell " + Name(r, column) + " is not a finite number");
    }
    return value;
}

// The parameters of a row of the slope-intercept layout: the logit is
// D (a1 theta + d) for a dichotomous item (b = -d / a1), D (a1 theta + d_k)
// for P(Y >= k) of a graded item (b_k = -d_k / a1), and category k of a
// partial credit or nominal item has D (a1 ak_k theta + d_k) (a GPCM has
// ak_k = k and steps b_k = -(d_k - d_(k-1)) / a1).
void ReadSlopeInterceptParameters(const Row& r, ItemModel model, MixedItem& item, bool& implied) {
    const ItemTable& t = r.table;
    const bool categories = model == ItemModel::GPCM || model == ItemModel::PCM || model == ItemModel::NRM;
    ReadSlope(r, model == ItemModel::NRM ? ItemModel::TwoPL : model, item, implied);
    ReadAsymptote(r, model, item);
    if (!categories) CheckUnusedAll(r, t.nominalSlopeColumns, model);
    if (IsDichotomous(model)) {
        CheckUnusedAll(r, t.nominalInterceptColumns, model);
        item.b = {Converted(r, t.interceptColumn, -NeededNumber(r, t.interceptColumn, "d", model) / item.a, "b = -d / a1")};
        return;
    }
    CheckUnused(r, t.interceptColumn, model);
    if (model == ItemModel::GRM) {
        if (!t.nominalInterceptColumns.empty()) CheckUnused(r, t.nominalInterceptColumns[0], model);
        for (double d : NumberedValues(r, t.stepColumns, "d", 1)) {
            item.b.push_back(Converted(r, t.stepColumns[item.b.size()], -d / item.a, "b_k = -d_k / a1"));
        }
        if (item.b.empty()) Fault(r, FirstColumn(t.stepColumns), "model GRM needs d1 (and d2, ... for more categories)");
        CheckIncreasing(r, item);
        return;
    }
    const std::vector<double> scores = NumberedValues(r, t.nominalSlopeColumns, "ak", 0);
    const std::vector<double> intercepts = NumberedValues(r, t.nominalInterceptColumns, "d", 0);
    if (scores.size() < 2 || intercepts.size() != scores.size()) {
        Fault(r, scores.size() < 2 ? FirstColumn(t.nominalSlopeColumns) : FirstColumn(t.nominalInterceptColumns),
              std::string("model ") + ItemModelKey(model) + " needs ak0, ak1, ... and d0, d1, ..., as many of each, for "
              "at least two categories (it has " + std::to_string(scores.size()) + " and " +
              std::to_string(intercepts.size()) + ")");
    }
    if (model == ItemModel::NRM) {
        for (std::size_t k = 0; k < scores.size(); ++k) {
            item.slopes.push_back(Converted(r, t.nominalSlopeColumns[k], item.D * item.a * scores[k], "D a1 ak"));
            item.intercepts.push_back(Converted(r, t.nominalInterceptColumns[k], item.D * intercepts[k], "D d"));
        }
        item.a = 1.0;
        return;
    }
    for (std::size_t k = 0; k < scores.size(); ++k) {
        if (scores[k] != static_cast<double>(k)) {
            Fault(r, t.nominalSlopeColumns[k],
                  std::string("model ") + ItemModelKey(model) + " scores category k by ak_k = k, and ak" +
                      std::to_string(k) + " is " + RoundTripDecimal(scores[k]) + " (other scores are NRM)");
        }
        if (k > 0) {
            item.b.push_back(Converted(r, t.nominalInterceptColumns[k], -(intercepts[k] - intercepts[k - 1]) / item.a,
                                       "the step -(d_k - d_(k-1)) / a1"));
        }
    }
}

// Reads one row's item (Out: item, implied, fromCells).
void ReadItemRow(const Row& r, MixedItem& item, bool& implied, bool& fromCells) {
    const CsvRows& csv = r.table.csv;
    item = MixedItem{};
    item.id = r.id;
    implied = false;
    item.model = DecideModel(r, fromCells);
    const ItemModel model = item.model;
    item.D = r.section.D;
    double D = 0.0;
    if (CellNumber(csv, r.row, r.DColumn, D)) {
        if (!(D > 0.0)) Fault(r, r.DColumn, "the scaling constant D must be above 0");
        item.D = D;
    }
    double u = 0.0;
    if (CellNumber(csv, r.row, r.upperColumn, u) && u != 1.0) {
        Fault(r, r.upperColumn, "an upper asymptote u other than 1 is not supported; leave it empty or 1");
    }
    if (r.table.layout == ParameterLayout::Irt) {
        ReadIrtParameters(r, model, item, implied);
    } else {
        ReadSlopeInterceptParameters(r, model, item, implied);
    }
}

}  // namespace

void ReadItemTable(const TestSection& section, ItemTable& table) {
    table = ItemTable{};
    ReadCsvRows(section.itemsFile, table.csv, section.dialect);
    ReadItemRows(section, table);
}

void ReadItemRows(const TestSection& section, ItemTable& table) {
    table.layout = section.layout;
    table.items.clear();
    table.impliedSlope.clear();
    table.modelFromCells.clear();
    const CsvRows& csv = table.csv;
    const std::vector<std::string>& header = csv.rows[0];
    Row r{section, table, 0, ""};
    ClassifyHeader(section, table, r.modelColumn, r.DColumn, r.asymptoteColumn, r.upperColumn);
    if (table.idColumn < 0) {
        throw LinkFileError{csv.fileName, csv.line[0], 1,
                            "the header has no column item (the items' ids); an empty first header cell also names it"};
    }
    std::set<std::string> ids;
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        const std::size_t cells = csv.rows[row].size();
        if (cells != header.size()) {
            throw LinkFileError{csv.fileName, csv.line[row], static_cast<std::int64_t>(std::min(cells, header.size()) + 1),
                                "the row has " + std::to_string(cells) + " cells, the header " +
                                    std::to_string(header.size()) + "; every row has one cell a column"};
        }
        r.row = row;
        r.id = Cell(csv, row, table.idColumn);
        if (r.id.empty()) CellFault(csv, row, table.idColumn, "the item has no id");
        if (!ids.insert(r.id).second) CellFault(csv, row, table.idColumn, "item id " + r.id + " is given twice");
        MixedItem item;
        bool implied = false;
        bool fromCells = false;
        ReadItemRow(r, item, implied, fromCells);
        table.items.push_back(std::move(item));
        table.impliedSlope.push_back(implied);
        table.modelFromCells.push_back(fromCells);
    }
    if (table.items.empty()) {
        throw LinkFileError{csv.fileName, csv.line[0], 1, "the table has a header and no items"};
    }
    // A one-parameter test has one slope.
    const MixedItem* first = nullptr;
    for (std::size_t i = 0; i < table.items.size(); ++i) {
        const MixedItem& item = table.items[i];
        if (item.model != ItemModel::OnePL) continue;
        if (first == nullptr) {
            first = &item;
        } else if (item.a != first->a) {
            CellFault(csv, i + 1, table.slopeColumn,
                      "item " + item.id + ": 1PL items share one slope, and item " + first->id + " has another");
        }
    }
}

std::string RoundTripDecimal(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
