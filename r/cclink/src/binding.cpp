// The package's one door into cclink: a link file (written by the R side from
// a call's arguments and data frames, or the user's own) read, checked and
// linked by the link file front end, in process, exactly as the link command
// does it, and the record handed back to R as the JSON writer formats it.
// Nothing here computes; outputs named in the link file are not written.
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include <cpp11.hpp>

#include "linkfile/equating_request.h"
#include "linkfile/link_drift.h"
#include "linkfile/link_file.h"
#include "linkfile/link_run.h"
#include "network/network_run.h"
#include "writers/equating_tables.h"
#include "writers/link_report.h"
#include "writers/network_report.h"

namespace {

using cpp11::literals::operator""_nm;

cpp11::writable::list Refusal(const char* kind, const std::string& file, std::int64_t line, std::int64_t column,
                              const std::string& message) {
    return cpp11::writable::list({"status"_nm = kind, "file"_nm = file, "line"_nm = static_cast<double>(line),
                                  "column"_nm = static_cast<double>(column), "message"_nm = message});
}

// The [equate] table of the TOML file equatePath, read as the link file's own
// [equate] table is, its faults placed in that file.
void ReadEquateFile(const std::string& equatePath, LinkFile& link) {
    const std::string content = ReadInputFile(equatePath, MAX_LINK_FILE_BYTES, "a link file");
    CheckTomlShape(content, equatePath);
    toml::table root;
    try {
        root = toml::parse(content, equatePath);
    } catch (const toml::parse_error& error) {
        throw LinkFileError{equatePath, static_cast<std::int64_t>(error.source().begin.line),
                            static_cast<std::int64_t>(error.source().begin.column),
                            "is not TOML: " + std::string(error.description())};
    }
    const toml::table* equate = root.get_as<toml::table>("equate");
    if (equate == nullptr) throw LinkFileError{equatePath, 1, 1, "no [equate] table"};
    link.equate = ReadEquatingRequest(*equate, equatePath);
    link.equateGiven = true;
}

// The link file's run as the link command makes it (without its outputs),
// with the [equate] table of equatePath in place of the file's own when given.
cpp11::writable::list Run(const std::string& linkPath, const std::string& equatePath) {
    LinkRun run;
    const LinkFile& link = run.link;
    const LinkInputs& inputs = run.inputs;
    const LinkAnalysis& record = run.record;
    LinkRunSteps steps;
    if (!equatePath.empty()) steps.afterLinkFile = [&](LinkFile& read) { ReadEquateFile(equatePath, read); };
    try {
        if (!RunLinkFile(linkPath, run, steps)) {
            // The record still says why, section by section.
            cpp11::writable::list failed = Refusal("failed", "", 0, 0, "the link failed: " + record.summary.whyNot);
            failed.push_back({"json"_nm = LinkReportJson(record)});
            failed.push_back({"report"_nm = LinkReportText(record)});
            return failed;
        }
    } catch (const LinkInputError& error) {
        return Refusal("input", error.file, 0, 0, "cannot open " + error.file + ": " + error.reason);
    } catch (const LinkFileError& error) {
        return Refusal("data", error.file, error.line, error.column, error.message);
    }
    const CoefficientEstimate& chosen = record.summary.estimate;
    const LinkCurves& curves = record.curves;
    return cpp11::writable::list({
        "status"_nm = "done",
        "kind"_nm = "link",
        "title"_nm = link.title,
        "json"_nm = LinkReportJson(record),
        "report"_nm = LinkReportText(record),
        "items"_nm = CarriedItemTable(inputs.from, chosen.A, chosen.K),
        "equating"_nm = link.equateGiven ? EquatingCsv(record.equating) : std::string(),
        "abilities"_nm = inputs.abilitiesGiven ? CarriedAbilityTable(inputs.abilities, chosen.A, chosen.K)
                                               : std::string(),
        "curveTheta"_nm = cpp11::writable::doubles(curves.theta.begin(), curves.theta.end()),
        "curveTo"_nm = cpp11::writable::doubles(curves.to.begin(), curves.to.end()),
        "curveFromBefore"_nm = cpp11::writable::doubles(curves.fromBefore.begin(), curves.fromBefore.end()),
        "curveFromAfter"_nm = cpp11::writable::doubles(curves.fromAfter.begin(), curves.fromAfter.end()),
    });
}

// The network file's run as the link command makes it (without its outputs):
// the record, and each form's table carried onto the base scale.
cpp11::writable::list RunNetwork(const std::string& networkPath) {
    NetworkRun run;
    try {
        if (!RunNetworkFile(networkPath, run)) {
            return Refusal("failed", "", 0, 0, "the network failed: " + run.whyNot);
        }
    } catch (const LinkInputError& error) {
        return Refusal("input", error.file, 0, 0, "cannot open " + error.file + ": " + error.reason);
    } catch (const LinkFileError& error) {
        return Refusal("data", error.file, error.line, error.column, error.message);
    }
    const NetworkRecord& record = run.record;
    cpp11::writable::strings tables(static_cast<R_xlen_t>(record.forms.size()));
    cpp11::writable::strings ids(static_cast<R_xlen_t>(record.forms.size()));
    for (std::size_t f = 0; f < record.forms.size(); ++f) {
        const NetworkCoefficients& c = record.forms[f].coefficients;
        tables[static_cast<R_xlen_t>(f)] = CarriedItemTable(run.inputs.tables[f], c.A, c.K);
        ids[static_cast<R_xlen_t>(f)] = record.formIds[f];
    }
    tables.names() = ids;
    return cpp11::writable::list({
        "status"_nm = "done",
        "kind"_nm = "network",
        "title"_nm = record.title,
        "json"_nm = NetworkJson(record),
        "report"_nm = NetworkText(record),
        "items"_nm = tables,
        "equating"_nm = record.equatingPresent ? EquatingCsv(record.equating) : std::string(),
    });
}

}  // namespace

// Runs the link file linkPath (and, when equatePath is not empty, the [equate]
// table of that file in place of the link file's own). A refusal comes back as
// status "data" (file, line, column), "input" or "failed", with the message.
[[cpp11::register]] cpp11::list cclink_run_(std::string linkPath, std::string equatePath) {
    try {
        // A network file (one with [[forms]]) links many forms; equate() does
        // not reach one.
        bool network = false;
        try {
            network = equatePath.empty() && IsNetworkFile(linkPath);
        } catch (const LinkInputError& error) {
            return Refusal("input", error.file, 0, 0, "cannot open " + error.file + ": " + error.reason);
        } catch (const LinkFileError& error) {
            return Refusal("data", error.file, error.line, error.column, error.message);
        }
        if (network) return RunNetwork(linkPath);
        return Run(linkPath, equatePath);
    } catch (const std::exception& error) {
        return Refusal("internal", "", 0, 0, error.what());
    } catch (...) {
        return Refusal("internal", "", 0, 0, "the link ended with an error of no known kind");
    }
}

// Each number as the shortest decimal that reads back to the same double, as
// the tables' own cells are written; NA as "NA".
[[cpp11::register]] cpp11::strings cclink_decimals_(cpp11::doubles values) {
    cpp11::writable::strings text(values.size());
    for (R_xlen_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        text[i] = ISNA(value) ? std::string("NA") : RoundTripDecimal(value);
    }
    return text;
}

// Each cell of a written table as the double it reads as (exactly, as the
// tables are read); "" and "NA" as NA. A cell that is not a number gives NA
// and makes the second element FALSE.
[[cpp11::register]] cpp11::list cclink_numbers_(cpp11::strings cells) {
    cpp11::writable::doubles values(cells.size());
    bool allNumbers = true;
    for (R_xlen_t i = 0; i < cells.size(); ++i) {
        const std::string cell = cpp11::r_string(cells[i]) == NA_STRING ? std::string() : std::string(cells[i]);
        values[i] = NA_REAL;
        if (cell.empty() || cell == "NA") continue;
        double value = 0.0;
        const char* first = cell.data() + (cell[0] == '+' ? 1 : 0);
        const char* last = cell.data() + cell.size();
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last) {
            allNumbers = false;
            continue;
        }
        values[i] = value;
    }
    return cpp11::writable::list({"values"_nm = values, "numbers"_nm = allNumbers});
}
