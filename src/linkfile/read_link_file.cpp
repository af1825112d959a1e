// The link file: TOML read by toml++, each key checked against the keys its
// table allows, each value against what it may be, every fault placed at its
// line and column.
#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "linkfile/drift_table.h"
#include "linkfile/equating_request.h"
#include "linkfile/link_file.h"
#include "linkfile/link_sections.h"
#include "linkfile/toml_checks.h"
#include "linkfile/toml_values.h"
#include "platform/utf8_path.h"

namespace {

void ReadTableDialect(const LinkFileReading& reading, const toml::table& table, TestSection& section) {
    if (const toml::node* separator = table.get("separator")) {
        const std::string value = StringValue(reading, *separator, "separator");
        if (value != "," && value != ";" && value != "\t") {
            Fault(reading, separator->source(), "separator must be \",\", \";\" or \"\\t\" (a tab)");
        }
        section.dialect.separator = value[0];
    }
    if (const toml::node* decimal = table.get("decimal")) {
        const std::string value = StringValue(reading, *decimal, "decimal");
        if (value != "." && value != ",") Fault(reading, decimal->source(), "decimal must be \".\" or \",\"");
        section.dialect.decimalComma = value == ",";
        if (section.dialect.decimalComma && section.dialect.separator == ',') {
            Fault(reading, decimal->source(),
                  "decimal = \",\" needs another separator: give separator = \";\" (R's write.csv2) or \"\\t\"");
        }
    }
}

// The keys of one test's table (where: its name in messages) besides
// otherKeys that its caller reads; abilities where abilitiesAllowed.
void ReadTestKeys(const LinkFileReading& reading, const toml::table* table, const std::string& where,
                  const std::vector<std::string>& otherKeys, bool abilitiesAllowed, TestSection& section,
                  LinkFile& link) {
    std::vector<std::string> keys = {"items", "D", "model", "parameters", "separator", "decimal", "extra_columns",
                                     "covariance"};
    if (abilitiesAllowed) keys.push_back("abilities");
    keys.insert(keys.end(), otherKeys.begin(), otherKeys.end());
    CheckKeys(reading, *table, where, keys);
    section.linkFile = reading.fileName;
    const toml::node* items = table->get("items");
    if (items == nullptr) Fault(reading, table->source(), where + " needs items = \"...\" (its item table)");
    section.itemsFile = PathValue(reading, *items, "items");
    section.itemsPlace = PlaceOf(items->source());
    if (const toml::node* D = table->get("D")) {
        section.DGiven = true;
        section.D = NumberValue(reading, *D, "D");
        if (!(section.D > 0.0)) Fault(reading, D->source(), "D must be above 0 (1.7, 1.702 or 1 as a rule)");
    }
    if (const toml::node* covariance = table->get("covariance")) {
        section.covarianceFile = PathValue(reading, *covariance, "covariance");
    }
    if (const toml::node* model = table->get("model")) {
        section.model = StringValue(reading, *model, "model");
        section.modelPlace = PlaceOf(model->source());
        ItemModel known = ItemModel::TwoPL;
        if (!ModelFromName(section.model, known)) {
            Fault(reading, model->source(), "unknown model '" + section.model + "'; allowed: " + ALLOWED_MODELS);
        }
    }
    if (const toml::node* parameters = table->get("parameters")) {
        const std::string value = StringValue(reading, *parameters, "parameters");
        if (value != "irt" && value != "slope-intercept") {
            Fault(reading, parameters->source(),
                  "unknown parameters '" + value + "'; allowed: \"irt\" (a, b, c or g) or \"slope-intercept\" "
                  "(a1, d, g, as mirt writes them by default)");
        }
        section.layout = value == "irt" ? ParameterLayout::Irt : ParameterLayout::SlopeIntercept;
    }
    ReadTableDialect(reading, *table, section);
    if (const toml::node* extra = table->get("extra_columns")) {
        section.extraColumns = StringList(reading, *extra, "extra_columns");
        section.extraColumnsPlace = PlaceOf(extra->source());
    }
    if (const toml::node* abilities = table->get("abilities")) {
        link.abilities = PathValue(reading, *abilities, "abilities");
        link.abilitiesPlace = PlaceOf(abilities->source());
    }
}

void ReadTestSection(const LinkFileReading& reading, const toml::table& root, const std::string& name,
                     TestSection& section, LinkFile& link) {
    const toml::table* table = SubTable(reading, root, name, name);
    if (table == nullptr) {
        throw LinkFileError{reading.fileName, 1, 1, "the link file has no [" + name + "] table (its items = \"...\")"};
    }
    ReadTestKeys(reading, table, "[" + name + "]", {}, name == "from", section, link);
}

// [anchors] exclude: ids, each alone or with its reason (["M112", "drift"]).
void ReadExcluded(const LinkFileReading& reading, const toml::node& node, LinkFile& link) {
    const toml::array* array = node.as_array();
    if (array == nullptr || array->empty()) {
        Fault(reading, node.source(), "exclude must be a list of ids, each \"id\" or [\"id\", \"reason\"]");
    }
    for (const toml::node& element : *array) {
        ExcludedAnchor excluded;
        excluded.place = PlaceOf(element.source());
        if (const toml::array* pair = element.as_array()) {
            if (pair->size() != 2 || !(*pair)[0].is_string() || !(*pair)[1].is_string()) {
                Fault(reading, element.source(), "each excluded anchor is \"id\" or [\"id\", \"reason\"]");
            }
            excluded.id = (*pair)[0].as_string()->get();
            excluded.reason = (*pair)[1].as_string()->get();
        } else {
            excluded.id = StringValue(reading, element, "exclude");
        }
        if (excluded.id.empty()) Fault(reading, element.source(), "an excluded anchor needs its id");
        link.excluded.push_back(excluded);
    }
}

// The keys of an anchors table (where: its name in messages) besides
// otherKeys that its caller reads.
void ReadAnchorKeys(const LinkFileReading& reading, const toml::table* table, const std::string& where,
                    const std::vector<std::string>& otherKeys, LinkFile& link) {
    std::vector<std::string> keys = {"pairs", "file", "ignore_case", "exclude"};
    keys.insert(keys.end(), otherKeys.begin(), otherKeys.end());
    CheckKeys(reading, *table, where, keys);
    if (const toml::node* ignoreCase = table->get("ignore_case")) {
        link.anchorsIgnoreCase = BoolValue(reading, *ignoreCase, "ignore_case");
    }
    if (const toml::node* exclude = table->get("exclude")) ReadExcluded(reading, *exclude, link);
    const toml::node* pairs = table->get("pairs");
    const toml::node* file = table->get("file");
    if (pairs != nullptr && file != nullptr) {
        Fault(reading, file->source(), where + " takes pairs or file, not both");
    }
    if (pairs == nullptr && file == nullptr) return;
    link.anchorsGiven = true;
    if (pairs != nullptr) {
        const toml::array* array = pairs->as_array();
        if (array == nullptr || array->empty()) {
            Fault(reading, pairs->source(), "pairs must be a list of [\"from id\", \"to id\"] pairs, at least one");
        }
        for (const toml::node& pair : *array) {
            const toml::array* ids = pair.as_array();
            if (ids == nullptr || ids->size() != 2 || !(*ids)[0].is_string() || !(*ids)[1].is_string()) {
                Fault(reading, pair.source(), "each pair must be [\"from id\", \"to id\"], two ids in quotes");
            }
            link.anchors.push_back(AnchorName{(*ids)[0].as_string()->get(), (*ids)[1].as_string()->get(),
                                              reading.fileName, PlaceOf(pair.source())});
        }
        return;
    }
    const std::string fileName = PathValue(reading, *file, "file");
    CsvRows csv;
    ReadCsvRows(fileName, csv);
    const std::int32_t fromColumn = FindColumn(csv.rows[0], "from");
    const std::int32_t toColumn = FindColumn(csv.rows[0], "to");
    if (fromColumn < 0 || toColumn < 0) {
        throw LinkFileError{fileName, csv.line[0], 1, "the header needs the columns from and to (the anchors' ids)"};
    }
    for (std::size_t row = 1; row < csv.rows.size(); ++row) {
        const std::vector<std::string>& cells = csv.rows[row];
        const std::int32_t missing = static_cast<std::size_t>(fromColumn) >= cells.size() || cells[fromColumn].empty()
                                         ? fromColumn
                                     : static_cast<std::size_t>(toColumn) >= cells.size() || cells[toColumn].empty()
                                         ? toColumn
                                         : -1;
        if (missing >= 0) throw LinkFileError{fileName, csv.line[row], missing + 1, "the pair lacks an id"};
        link.anchors.push_back(AnchorName{cells[fromColumn], cells[toColumn], fileName,
                                          SourcePlace{csv.line[row], fromColumn + 1}});
    }
    if (link.anchors.empty()) throw LinkFileError{fileName, csv.line[0], 1, "the file names no anchor pairs"};
}

void ReadAnchors(const LinkFileReading& reading, const toml::table& root, LinkFile& link) {
    const toml::table* table = SubTable(reading, root, "anchors", "anchors");
    if (table == nullptr) return;
    ReadAnchorKeys(reading, table, "[anchors]", {}, link);
}

const std::vector<std::string> GRID_KEYS = {"weights", "points", "range", "mean", "sd"};

// The grid keys of table over the values already in grid.
void ReadGridKeys(const LinkFileReading& reading, const toml::table& table, const std::string& where, GridSection& grid) {
    if (const toml::node* weights = table.get("weights")) {
        grid.kind = ReadWeightsKind(*weights, true, where, reading.fileName);
        grid.weightsPlace = PlaceOf(weights->source());
        grid.weightsFile = grid.kind == WeightsKind::File ? PathValue(reading, *weights, "weights") : std::string();
    }
    CheckWeightsKeys(table, grid.kind, where, reading.fileName);
    if (const toml::node* points = table.get("points")) {
        if (!points->is_integer()) Fault(reading, points->source(), "points must be a whole number");
        const std::int64_t count = points->as_integer()->get();
        if (count < MIN_LINK_POINTS || count > MAX_LINK_POINTS) {
            Fault(reading, points->source(),
                  "points must be " + std::to_string(MIN_LINK_POINTS) + " to " + std::to_string(MAX_LINK_POINTS));
        }
        grid.points = static_cast<std::int32_t>(count);
        grid.pointsPlace = PlaceOf(points->source());
    }
    if (const toml::node* range = table.get("range")) {
        const toml::array* bounds = range->as_array();
        if (bounds == nullptr || bounds->size() != 2) {
            Fault(reading, range->source(), "range must be [low, high], two numbers");
        }
        grid.low = NumberValue(reading, (*bounds)[0], "range");
        grid.high = NumberValue(reading, (*bounds)[1], "range");
        if (!(grid.low < grid.high)) Fault(reading, range->source(), "range must be [low, high] with low below high");
        grid.rangePlace = PlaceOf(range->source());
    }
    if (const toml::node* mean = table.get("mean")) grid.mean = NumberValue(reading, *mean, "mean");
    if (const toml::node* sd = table.get("sd")) {
        grid.sd = NumberValue(reading, *sd, "sd");
        if (!(grid.sd > 0.0)) Fault(reading, sd->source(), "sd must be above 0");
        grid.sdPlace = PlaceOf(sd->source());
    }
}

void ReadLinkTable(const LinkFileReading& reading, const toml::table& root, const std::vector<std::string>& otherKeys,
                   LinkFile& link) {
    link.toScale = GridSection{};
    link.fromScale = GridSection{};
    const toml::table* table = SubTable(reading, root, "link", "link");
    if (table == nullptr) return;
    std::vector<std::string> allowed = {"method", "symmetric", "fixA", "start", "from_scale", "to_scale"};
    allowed.insert(allowed.begin() + 2, GRID_KEYS.begin(), GRID_KEYS.end());
    allowed.insert(allowed.end(), otherKeys.begin(), otherKeys.end());
    CheckKeys(reading, *table, "[link]", allowed);
    if (const toml::node* method = table->get("method")) {
        const std::string name = StringValue(reading, *method, "method");
        if (name == "SL") {
            link.method = CurveCriterion::StockingLord;
        } else if (name == "HB") {
            link.method = CurveCriterion::Haebara;
        } else {
            Fault(reading, method->source(), "unknown method '" + name + "'; allowed: SL, HB");
        }
    }
    if (const toml::node* symmetric = table->get("symmetric")) {
        link.symmetric = BoolValue(reading, *symmetric, "symmetric");
    }
    if (const toml::node* fixA = table->get("fixA")) {
        link.fixAGiven = true;
        link.fixA = BoolValue(reading, *fixA, "fixA");
        link.fixAPlace = PlaceOf(fixA->source());
    }
    if (const toml::node* start = table->get("start")) {
        const toml::array* values = start->as_array();
        if (values == nullptr || values->size() != 2) Fault(reading, start->source(), "start must be [A, K]");
        link.startGiven = true;
        link.startA = NumberValue(reading, (*values)[0], "start");
        link.startK = NumberValue(reading, (*values)[1], "start");
        if (!(link.startA > 0.0)) Fault(reading, start->source(), "start must be [A, K] with A above 0");
    }
    ReadGridKeys(reading, *table, "[link]", link.toScale);
    link.fromScale = link.toScale;
    for (const auto& [key, grid] : {std::pair<const char*, GridSection*>{"to_scale", &link.toScale},
                                    std::pair<const char*, GridSection*>{"from_scale", &link.fromScale}}) {
        const toml::table* scale = SubTable(reading, *table, key, std::string("link.") + key);
        if (scale == nullptr) continue;
        CheckKeys(reading, *scale, std::string("[link.") + key + "]", GRID_KEYS);
        ReadGridKeys(reading, *scale, std::string("[link.") + key + "]", *grid);
    }
}

void ReadOutput(const LinkFileReading& reading, const toml::table& root, LinkFile& link) {
    const toml::table* table = SubTable(reading, root, "output", "output");
    if (table == nullptr) return;
    CheckKeys(reading, *table, "[output]", {"items", "report", "json", "plot", "equating", "abilities"});
    const struct {
        const char* key;
        std::string LinkFile::*file;
        SourcePlace LinkFile::*place;
    } outputs[] = {{"items", &LinkFile::outputItems, &LinkFile::outputItemsPlace},
                   {"report", &LinkFile::report, &LinkFile::reportPlace},
                   {"json", &LinkFile::json, &LinkFile::jsonPlace},
                   {"plot", &LinkFile::plot, &LinkFile::plotPlace},
                   {"equating", &LinkFile::outputEquating, &LinkFile::outputEquatingPlace},
                   {"abilities", &LinkFile::outputAbilities, &LinkFile::outputAbilitiesPlace}};
    for (const auto& output : outputs) {
        if (const toml::node* node = table->get(output.key)) {
            link.*output.file = PathValue(reading, *node, output.key);
            link.*output.place = PlaceOf(node->source());
        }
    }
}

}  // namespace

void ReadTestTable(const toml::table& table, const std::string& fileName, const std::string& where,
                   const std::vector<std::string>& otherKeys, TestSection& section) {
    const LinkFileReading reading{fileName, std::filesystem::path(fileName).parent_path()};
    LinkFile unused;
    ReadTestKeys(reading, &table, where, otherKeys, false, section, unused);
}

void ReadAnchorsTable(const toml::table& table, const std::string& fileName, const std::string& where,
                      const std::vector<std::string>& otherKeys, LinkFile& link) {
    const LinkFileReading reading{fileName, std::filesystem::path(fileName).parent_path()};
    ReadAnchorKeys(reading, &table, where, otherKeys, link);
}

void ReadLinkSettings(const toml::table& root, const std::string& fileName, const std::vector<std::string>& otherKeys,
                      LinkFile& link) {
    const LinkFileReading reading{fileName, std::filesystem::path(fileName).parent_path()};
    ReadLinkTable(reading, root, otherKeys, link);
}

void ReadLinkFile(const std::string& fileName, LinkFile& link) {
    link = LinkFile{};
    link.fileName = fileName;
    const std::string content = ReadInputFile(fileName, MAX_LINK_FILE_BYTES, "a link file");
    CheckTomlShape(content, fileName);
    LinkFileReading reading{fileName, Utf8Path(fileName).parent_path()};
    toml::table root;
    try {
        root = toml::parse(content, fileName);
    } catch (const toml::parse_error& error) {
        throw LinkFileError{fileName, static_cast<std::int64_t>(error.source().begin.line),
                            static_cast<std::int64_t>(error.source().begin.column),
                            "is not TOML: " + std::string(error.description())};
    }
    CheckKeys(reading, root, "the link file", {"title", "from", "to", "anchors", "link", "output", "equate", "drift"});
    if (const toml::node* title = root.get("title")) {
        link.title = StringValue(reading, *title, "title");
        RefuseControlCharacters(reading.fileName, title->source(), link.title, "title", "a title");
    }
    ReadTestSection(reading, root, "from", link.from, link);
    ReadTestSection(reading, root, "to", link.to, link);
    ReadAnchors(reading, root, link);
    ReadLinkTable(reading, root, {}, link);
    ReadOutput(reading, root, link);
    ReadDriftTable(root, fileName, !link.from.covarianceFile.empty() && !link.to.covarianceFile.empty(), link.drift);
    if (const toml::node* equate = root.get("equate")) {
        if (!equate->is_table()) Fault(reading, equate->source(), "equate must be a table ([equate])");
        link.equate = ReadEquatingRequest(*equate->as_table(), fileName);
        link.equateGiven = true;
    }
    if (!link.outputEquating.empty() && !link.equateGiven) {
        throw LinkFileError{fileName, link.outputEquatingPlace.line, link.outputEquatingPlace.column,
                            "[output] equating needs an [equate] table (an empty [equate] takes every default)"};
    }
    // Abilities are carried only into a file that receives them.
    if (!link.abilities.empty() && link.outputAbilities.empty()) {
        throw LinkFileError{fileName, link.abilitiesPlace.line, link.abilitiesPlace.column,
                            "[from] abilities needs [output] abilities = \"...\" (the file of the abilities carried "
                            "onto the TO scale)"};
    }
    if (link.abilities.empty() && !link.outputAbilities.empty()) {
        throw LinkFileError{fileName, link.outputAbilitiesPlace.line, link.outputAbilitiesPlace.column,
                            "[output] abilities needs [from] abilities = \"...\" (the FROM-scale abilities to carry)"};
    }
}
