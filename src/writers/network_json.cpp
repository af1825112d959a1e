// The network's JSON report: the forms onto the base, the direct links (each
// with its two-test link's whole record), the paths, the checks and the
// equating through the network.
#include <nlohmann/json.hpp>

#include <cmath>

#include "writers/equating_tables.h"
#include "writers/link_report.h"
#include "writers/network_report.h"

namespace {

using Json = nlohmann::ordered_json;

// A variance that rounding has left just below zero, such as -1e-18, gives 0 here, where the
// square root alone would give NaN.
double Root(double variance) { return std::sqrt(std::fmax(variance, 0.0)); }

// The standard errors from the item estimates and from the anchors, each
// absent where the network has none.
void AddCoefficients(const NetworkCoefficients& c, Json& out) {
    // The keys go straight into the caller's object, so the same fields appear in a path, a form
    // and the equating.
    out["A"] = c.A;
    out["K"] = c.K;
    if (c.estimationDefined) {
        // Indexing "se" creates that object on first use, so it is missing altogether when neither
        // kind of error is defined. The variances are written as standard errors, but the
        // covariance stays as it is, since it may be negative.
        out["se"]["estimation"] = {{"A", Root(c.estimationVarA)}, {"K", Root(c.estimationVarK)},
                                   {"covAK", c.estimationCovAK}};
    }
    if (c.seDefined) out["se"]["anchors"] = {{"A", Root(c.varA)}, {"K", Root(c.varK)}, {"covAK", c.covAK}};
}

// A check's test, or why none is made.
void AddTest(const NetworkTest& test, Json& out) {
    // A reader can tell the two outcomes apart by their keys: either the reason alone, or the
    // statistic with its df and p.
    if (!test.defined) {
        out["whyNotTested"] = test.whyNot;
        return;
    }
    out["statistic"] = test.statistic;
    out["df"] = test.df;
    out["p"] = test.p;
}

// Turns form indices into ids and keeps their order, which for a path is the order in which it is
// walked. Each index must be valid in formIds, as it is not checked.
Json FormList(const NetworkRecord& record, const std::vector<std::int32_t>& forms) {
    Json list = Json::array();
    for (const std::int32_t f : forms) list.push_back(record.formIds[f]);
    return list;
}

// One path with its forms and the coefficients along it; the list of paths and both kinds of check
// use it, so a path looks the same in each place.
Json PathJson(const NetworkRecord& record, std::int32_t p) {
    Json path;
    path["forms"] = FormList(record, record.paths[p].forms);
    AddCoefficients(record.paths[p].coefficients, path);
    return path;
}

Json FormsJson(const NetworkRecord& record) {
    Json forms = Json::array();
    // The record's form vectors run in parallel: index f is the same form in forms, formIds,
    // formFiles and formItemCounts.
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        Json form;
        form["id"] = record.formIds[f];
        form["table"] = record.formFiles[f];
        form["items"] = record.formItemCounts[f];
        AddCoefficients(record.forms[f].coefficients, form);
        Json paths = Json::array();
        // Paths are given here by their ids alone; their coefficients stand in the report's own
        // list of paths.
        for (const std::int32_t p : record.forms[f].paths) paths.push_back(FormList(record, record.paths[p].forms));
        form["paths"] = paths;
        // With a single path there is nothing to weigh, so the key is left out.
        if (record.forms[f].paths.size() > 1) form["weights"] = record.forms[f].weights;
        forms.push_back(form);
    }
    return forms;
}

// The direct links, each with its two-test link's whole record.
Json LinksJson(const NetworkRecord& record) {
    Json links = Json::array();
    for (const NetworkLink& link : record.links) {
        Json entry;
        entry["from"] = record.formIds[link.from];
        entry["to"] = record.formIds[link.to];
        entry["anchorCount"] = link.record.pairs.size();
        if (link.seDefined) entry["covAK"] = link.covAK;
        // The two-test report is made as text and parsed back, so a link here has the same content
        // as in its own JSON report. Parsing into the ordered type keeps that report's key order.
        const Json direct = Json::parse(LinkReportJson(link.record));
        // The copied keys come after the ones set above, and one with the same name would replace
        // the earlier value.
        for (const auto& [key, value] : direct.items()) entry[key] = value;
        links.push_back(entry);
    }
    return links;
}

// The closed paths and the forms reached by several paths, each with its test.
Json ChecksJson(const NetworkRecord& record) {
    Json checks;
    // The array is set before the loop so that a network without closed paths still gives an empty
    // list and not a missing key.
    checks["cycles"] = Json::array();
    for (const NetworkCycle& cycle : record.cycles) {
        Json entry = PathJson(record, cycle.path);
        AddTest(cycle.test, entry);
        checks["cycles"].push_back(entry);
    }
    checks["moreCycles"] = record.moreCycles;
    checks["drift"] = Json::array();
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        const NetworkFormResult& form = record.forms[f];
        // Disagreement needs at least two paths to compare, so other forms are left out of the
        // list.
        if (form.comparedPaths.size() < 2) continue;
        Json drift;
        drift["form"] = record.formIds[f];
        drift["paths"] = Json::array();
        for (const std::int32_t p : form.comparedPaths) drift["paths"].push_back(PathJson(record, p));
        drift["morePaths"] = form.morePaths;
        AddTest(form.drift, drift);
        checks["drift"].push_back(drift);
    }
    return checks;
}

}  // namespace

// Assembles the whole document. The JSON type keeps insertion order, so the order of the
// assignments below is the order of the keys in the file.
std::string NetworkJson(const NetworkRecord& record) {
    Json out;
    out["program"] = {{"name", record.programName}, {"version", record.programVersion}};
    out["title"] = record.title;
    // The joint flag is looked at first and takes precedence over average; a record with neither
    // is a chain.
    out["network"] = record.joint ? "joint" : record.average ? "average" : "chain";
    if (record.joint) {
        // The curve criterion counts only when the Haberman flag is not set.
        out["method"] = record.jointHaberman                                      ? "haberman"
                        : record.jointCriterion == CurveCriterion::Haebara ? "haebara"
                                                                            : "stocking-lord";
        out["commonItems"] = record.commonItems;
    }
    if (record.average) out["weighted"] = record.weighted;
    // Lists the ids of the forms that came with covariances; an empty list means that none did.
    out["covariances"] = Json::array();
    for (std::size_t f = 0; f < record.covariances.size(); ++f) {
        if (record.covariances[f].given) out["covariances"].push_back(record.formIds[f]);
    }
    out["base"] = record.formIds[record.base];
    out["forms"] = FormsJson(record);
    out["edges"] = Json::array();
    for (const NetworkEdge& edge : record.edges) {
        // In the library's brace notation, pairs that each begin with a string key become an
        // object, while the inner pair of plain ids becomes an array of two.
        out["edges"].push_back({{"forms", {record.formIds[edge.first], record.formIds[edge.second]}},
                                {"anchors", edge.anchors},
                                {"anchorsFrom", edge.given ? "links" : "sharedIds"}});
    }
    out["links"] = LinksJson(record);
    out["paths"] = Json::array();
    for (std::size_t p = 0; p < record.paths.size(); ++p) {
        out["paths"].push_back(PathJson(record, static_cast<std::int32_t>(p)));
    }
    out["checks"] = ChecksJson(record);
    out["warnings"] = record.warnings;
    if (record.equatingPresent) {
        // The two-test equating object is extended with the two forms' ids and the coefficients
        // used between them.
        Json equating = EquatingJson(record.equating);
        equating["fromForm"] = record.formIds[record.equateFrom];
        equating["toForm"] = record.formIds[record.equateTo];
        AddCoefficients(record.equateCoefficients, equating);
        out["equating"] = equating;
    }
    return out.dump(2) + "\n";
}
