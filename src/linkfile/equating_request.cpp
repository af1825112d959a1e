// The reader of the [equate] table: every key checked against the keys allowed
// where it stands, every value against its type and range, each population's
// points and weights built or read, before anything is computed or written.
#include "linkfile/equating_request.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/weights_file.h"
#include "linkfile/link_file.h"
#include "linkfile/toml_checks.h"
#include "platform/utf8_path.h"

namespace {

const std::vector<std::string> EQUATE_KEYS = {"direction",        "true_score",    "observed_score",
                                              "synthetic_weight", "to_population", "from_population"};
const std::vector<std::string> POPULATION_KEYS = {"weights", "points", "range", "mean", "sd"};

std::string KeyName(const std::string& tableName, std::string_view key) {
    return tableName + " " + std::string(key);
}

bool ReadBoolean(const toml::node& node, const std::string& name, const std::string& linkFile) {
    if (!node.is_boolean()) RefuseAt(linkFile, node.source(), name + " must be true or false");
    return node.as_boolean()->get();
}

// An integer or floating value that is a finite number.
double ReadNumber(const toml::node& node, const std::string& name, const std::string& linkFile) {
    const std::optional<double> value = node.is_number() ? node.value<double>() : std::nullopt;
    if (!value) RefuseAt(linkFile, node.source(), name + " must be a number");
    if (!std::isfinite(*value)) RefuseAt(linkFile, node.source(), name + " must be a finite number");
    return *value;
}

double WeightSum(const PopulationRequest& population) {
    double total = 0.0;
    for (double weight : population.weights.weight) total += weight;
    return total;
}

// Refuses weights that cannot weigh the population's points: normal weights
// that are 0 at every point (far from the mean every density underflows to 0;
// at the table) or whose density overflows (an sd below about 1e-308; at
// sd), points beyond the largest double (a normal range wider than it, at
// range; quadrature's mean + sd x, at sd), a weights file whose
// weights sum to less than the smallest normal double (the file's reader
// refuses a sum beyond the largest).
void CheckPopulationWeights(const PopulationRequest& population, const toml::table& table,
                            const std::string& tableName, const std::string& linkFile) {
    const toml::node* sd = table.get("sd");
    const toml::node* range = table.get("range");
    const toml::source_region& place = sd != nullptr ? sd->source() : table.source();
    for (double theta : population.weights.theta) {
        if (!std::isfinite(theta)) {
            RefuseAt(linkFile, range != nullptr ? range->source() : place,
                     "the points of " + tableName + " go beyond the largest double: " +
                         (population.kind == PopulationKind::Normal
                              ? "the range's width high - low must be a finite number"
                              : "mean and sd must put every point mean + sd x at a finite number"));
        }
    }
    if (WeightsCanWeigh(population.weights.weight)) return;
    switch (population.kind) {
        case PopulationKind::Normal: {
            const double total = WeightSum(population);
            RefuseAt(linkFile, total > 0.0 ? place : table.source(),
                     total > 0.0 ? "the normal weights of " + tableName + " sum to " + RoundTripDecimal(total) +
                                       ", beyond double precision (a density above the largest double from an sd " +
                                       "below about 1e-308, or every density below the smallest normal double): " +
                                       "widen sd or move the range over the mean"
                                 : "the normal weights of " + tableName + " are 0 at every point: mean and sd " +
                                       "put no weight on the range; move the range over the mean or widen sd");
        }
        case PopulationKind::Uniform:      // no population has these
        case PopulationKind::Quadrature: break;   // the rule's weights sum to 1
        case PopulationKind::File:
            RefuseAt(linkFile, table.get("weights")->source(),
                     "the weights of " + population.file + " sum to " + RoundTripDecimal(WeightSum(population)) +
                         ", below the smallest normal double (about 2.2e-308), where their ratios are no longer "
                         "carried to double precision: scale them to a sum from 1e-300 to 1e300");
    }
}

// The points, range, mean and sd of a population's table (In/Out: population,
// its kind read), each checked where it is given.
void ReadPopulationShape(const toml::table& table, const std::string& tableName, const std::string& linkFile,
                         PopulationRequest& population) {
    const char* kindName = population.kind == PopulationKind::Normal ? "normal weights"
                           : population.kind == PopulationKind::Quadrature ? "quadrature weights"
                                                                            : "weights from a file";
    if (const toml::node* points = table.get("points")) {
        const std::int32_t lowest = population.kind == PopulationKind::Normal ? 2 : 1;
        const std::int32_t highest =
            population.kind == PopulationKind::Normal ? MAX_NORMAL_POINTS : MAX_HERMITE_POINTS;
        const std::optional<std::int64_t> count = points->is_integer() ? points->value<std::int64_t>() : std::nullopt;
        if (!count || *count < lowest || *count > highest) {
            RefuseAt(linkFile, points->source(),
                   KeyName(tableName, "points") + " must be a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest) + " for " + kindName);
        }
        population.points = static_cast<std::int32_t>(*count);
    }
    if (const toml::node* range = table.get("range")) {
        const toml::array* pair = range->as_array();
        const std::string name = KeyName(tableName, "range");
        if (pair == nullptr || pair->size() != 2) RefuseAt(linkFile, range->source(), name + " must be [low, high]");
        population.low = ReadNumber(*pair->get(0), name, linkFile);
        population.high = ReadNumber(*pair->get(1), name, linkFile);
        if (!(population.low < population.high)) {
            RefuseAt(linkFile, range->source(), name + " must be [low, high] with low below high");
        }
    }
    if (const toml::node* mean = table.get("mean")) population.mean = ReadNumber(*mean, KeyName(tableName, "mean"), linkFile);
    if (const toml::node* sd = table.get("sd")) {
        population.sd = ReadNumber(*sd, KeyName(tableName, "sd"), linkFile);
        if (!(population.sd > 0.0)) RefuseAt(linkFile, sd->source(), KeyName(tableName, "sd") + " must be above 0");
    }
}

// The points and weights of the population (Out: population.weights) as its
// kind makes them.
void MakePopulationWeights(const std::string& linkFile, PopulationRequest& population) {
    switch (population.kind) {
        case PopulationKind::Uniform:
        case PopulationKind::Normal:
            population.weights = NormalAbilityWeights(population.points, population.low, population.high,
                                                      population.mean, population.sd);
            break;
        case PopulationKind::Quadrature:
            population.weights = QuadratureAbilityWeights(population.points, population.mean, population.sd);
            break;
        case PopulationKind::File: {
            population.path = Utf8String(Utf8Path(linkFile).parent_path() / Utf8Path(population.file));
            population.weights = ReadAbilityWeightsFile(population.path);
            break;
        }
    }
}

// The population of the table at node (absent: every default).
PopulationRequest ReadPopulation(const toml::node* node, const std::string& tableName, const std::string& linkFile) {
    PopulationRequest population;
    if (node == nullptr) {
        population.weights = NormalAbilityWeights(population.points, population.low, population.high,
                                                  population.mean, population.sd);
        return population;
    }
    const toml::table* table = node->as_table();
    if (table == nullptr) RefuseAt(linkFile, node->source(), tableName + " must be a table of " +
                                                               "weights, points, range, mean and sd");
    CheckTableKeys(*table, POPULATION_KEYS, tableName, linkFile);

    if (const toml::node* weights = table->get("weights")) {
        population.kind = ReadWeightsKind(*weights, false, tableName, linkFile);
        if (population.kind == PopulationKind::File) {
            population.file = weights->as_string()->get();
            RefuseControlCharacters(linkFile, weights->source(), population.file, KeyName(tableName, "weights"),
                                    "a file name");
        }
    }
    // A key that the kind does not use is refused rather than silently left out.
    CheckWeightsKeys(*table, population.kind, tableName, linkFile);

    ReadPopulationShape(*table, tableName, linkFile, population);
    MakePopulationWeights(linkFile, population);
    CheckPopulationWeights(population, *table, tableName, linkFile);
    return population;
}

}  // namespace

EquatingRequest ReadEquatingRequest(const toml::table& equate, const std::string& linkFile) {
    EquatingRequest request;
    request.linkFile = linkFile;
    request.line = static_cast<std::int64_t>(equate.source().begin.line);
    request.column = static_cast<std::int64_t>(equate.source().begin.column);
    CheckTableKeys(equate, EQUATE_KEYS, "[equate]", linkFile);
    if (const toml::node* node = equate.get("direction")) {
        const std::optional<std::string> text = node->value<std::string>();
        if (!node->is_string() || (*text != "from_to" && *text != "to_from")) {
            RefuseAt(linkFile, node->source(),
                     "direction must be \"from_to\" (FROM scores as TO scores) or \"to_from\" (TO scores as FROM "
                     "scores)");
        }
        request.direction = *text == "to_from" ? EquatingDirection::ToFrom : EquatingDirection::FromTo;
    }
    if (const toml::node* node = equate.get("true_score")) request.trueScore = ReadBoolean(*node, "true_score", linkFile);
    if (const toml::node* node = equate.get("observed_score")) {
        request.observedScore = ReadBoolean(*node, "observed_score", linkFile);
    }
    if (!request.trueScore && !request.observedScore) {
        RefuseAt(linkFile, equate.source(),
               "[equate] asks for no equating: set true_score or observed_score (or both) to true");
    }
    if (const toml::node* node = equate.get("synthetic_weight")) {
        request.syntheticWeight = ReadNumber(*node, "synthetic_weight", linkFile);
        if (request.syntheticWeight < 0.0 || request.syntheticWeight > 1.0) {
            RefuseAt(linkFile, node->source(),
                   "synthetic_weight must be from 0 to 1: the TO population's weight in the synthetic population");
        }
    }
    const struct {
        const char* key;
        const char* tableName;
        PopulationRequest EquatingRequest::*population;
    } populations[] = {{"to_population", "[equate.to_population]", &EquatingRequest::toPopulation},
                       {"from_population", "[equate.from_population]", &EquatingRequest::fromPopulation}};
    for (const auto& entry : populations) {
        const toml::node* node = equate.get(entry.key);
        PopulationRequest& population = request.*entry.population;
        population = ReadPopulation(node, entry.tableName, linkFile);
        const toml::source_region& place = node != nullptr ? node->source() : equate.source();
        population.line = static_cast<std::int64_t>(place.begin.line);
        population.column = static_cast<std::int64_t>(place.begin.column);
    }
    return request;
}

void CheckCarriedPopulation(const EquatingRequest& request, double A, double K) {
    if (!request.observedScore) return;
    for (double theta : request.fromPopulation.weights.theta) {
        const double carried = A * theta + K;
        if (std::isfinite(carried)) continue;
        throw LinkFileError{request.linkFile, request.fromPopulation.line, request.fromPopulation.column,
                            "the FROM population's point " + RoundTripDecimal(theta) + " carried onto the TO scale "
                            "by A = " + RoundTripDecimal(A) + ", K = " + RoundTripDecimal(K) + " is " +
                            RoundTripDecimal(carried) + ", not a finite number: the point is too far out for the "
                            "link"};
    }
}

