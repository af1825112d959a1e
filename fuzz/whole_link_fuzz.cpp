// Fuzz target: a whole link in process from arbitrary bytes: a link file and
// its tables (the parts of the input, separated by lines "%%": the link file,
// the FROM table, the TO table, then an optional weights file and anchors file,
// written as link.toml, from.csv, to.csv, weights.csv and anchors.csv in a
// scratch directory). The link file is read (the shape check, toml++), the
// tables and pairs, the link with every method, the jackknife and the check
// for other minima, the equating when asked, and every writer's bytes; each
// fault must be refused as a placed LinkFileError or an input that cannot be
// opened, and nothing may touch memory it does not own.
//
// Nothing is written but the scratch files: the outputs the link file names
// are left out, and a link file that could name anything outside the scratch
// directory (a '/', a backslash or "..": no escapes) is not tried. Grids and
// populations beyond 201 points are not tried either, so that one input stays
// well within the fuzzer's time bound.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "equating/equating.h"
#include "linkfile/equating_request.h"
#include "linkfile/link_file.h"
#include "writers/equating_tables.h"
#include "writers/link_picture.h"
#include "writers/link_report.h"

namespace {

constexpr std::int32_t MAX_FUZZ_POINTS = 201;
const char* const PART_NAMES[] = {"link.toml", "from.csv", "to.csv", "weights.csv", "anchors.csv"};

const std::filesystem::path& ScratchDirectory() {
    static const std::filesystem::path directory = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("cclink-whole-link-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return directory;
}

std::vector<std::string> Parts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t separator = text.find("\n%%\n", start);
        if (separator == std::string::npos || parts.size() + 1 == std::size(PART_NAMES)) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, separator + 1 - start));
        start = separator + 4;
    }
}

bool TooCostly(const LinkFile& link) {
    if (link.toScale.points > MAX_FUZZ_POINTS || link.fromScale.points > MAX_FUZZ_POINTS) return true;
    return link.equateGiven && (link.equate.toPopulation.points > MAX_FUZZ_POINTS ||
                                link.equate.fromPopulation.points > MAX_FUZZ_POINTS);
}

void CheckPlaced(const LinkFileError& error) {
    if (error.file.empty() || error.message.empty() || error.line < 0 || error.column < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> parts = Parts(text);
    if (parts[0].find_first_of("/\\") != std::string::npos || parts[0].find("..") != std::string::npos) return 0;
    const std::filesystem::path& directory = ScratchDirectory();
    for (std::size_t p = 0; p < std::size(PART_NAMES); ++p) {
        const std::filesystem::path file = directory / PART_NAMES[p];
        if (p < parts.size()) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << parts[p];
        } else {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }
    LinkFile link;
    LinkInputs inputs;
    try {
        ReadLinkFile((directory / "link.toml").string(), link);
        if (TooCostly(link)) return 0;
        link.outputItems = link.report = link.json = link.plot = link.outputEquating = link.outputAbilities = "";
        ReadLinkInputs(link, inputs);
    } catch (const LinkFileError& error) {
        CheckPlaced(error);
        return 0;
    } catch (const LinkInputError&) {
        return 0;
    }
    CompleteLinkProblem(link, inputs);
    LinkAnalysis record;
    if (!AnalyseMixedLink(inputs.problem, record)) {
        // A link without A and K still has its text and JSON reports.
        if (record.summary.whyNot.empty() || LinkReportText(record).empty() || LinkReportJson(record).empty()) {
            std::abort();
        }
        return 0;
    }
    const CoefficientEstimate& chosen = record.summary.estimate;
    try {
        CheckCarriedItems(inputs.from, chosen.A, chosen.K);
        if (link.equateGiven) CheckCarriedPopulation(link.equate, chosen.A, chosen.K);
    } catch (const LinkFileError& error) {
        CheckPlaced(error);
        return 0;
    }
    if (link.equateGiven) {
        record.equatingPresent = true;
        record.equating = Equate(link.equate, inputs.from.items, inputs.to.items, chosen.A, chosen.K);
    }
    const std::size_t bytes = CarriedItemTable(inputs.from, chosen.A, chosen.K).size() + LinkReportText(record).size() +
                              LinkReportJson(record).size() + LinkPictureSvg(record).size() +
                              (link.equateGiven ? EquatingCsv(record.equating).size() : 0);
    if (bytes == 0) std::abort();
    return 0;
}
