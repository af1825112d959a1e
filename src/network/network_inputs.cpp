// The network's problem from its file: the forms' tables, the edges, the
// paths and the direct links they need.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "linkfile/covariance_table.h"
#include "network/network_build.h"

namespace {

// The link file's anchor choice of a given link, for the link of its second
// form onto its first when reversed.
void TakeAnchorChoice(const LinkFile& given, bool reversed, LinkFile& link) {
    // These four fields are the whole choice of anchors; the rest of the link file stays as the
    // caller set it.
    link.anchorsGiven = given.anchorsGiven;
    link.anchors = given.anchors;
    link.anchorsIgnoreCase = given.anchorsIgnoreCase;
    link.excluded = given.excluded;
    if (reversed) {
        // Each pair names the first form's id and then the second's, so a link made the other way
        // needs the two names exchanged. The swap works on the copy in link and leaves the file's
        // own table as read.
        for (AnchorName& anchor : link.anchors) std::swap(anchor.from, anchor.to);
    }
}

// Finds the [[links]] table for two forms in either order; the first match in the file wins and
// nullptr means there is none. The pointer looks into network.links, so it holds only while that
// vector is unchanged. Callers that care about direction must compare the table's first form
// themselves, as DirectLinkFile does.
const NetworkLinkGiven* GivenLink(const NetworkFile& network, std::int32_t a, std::int32_t b) {
    for (const NetworkLinkGiven& given : network.links) {
        const std::int32_t first = FormIndex(network, given.first);
        const std::int32_t second = FormIndex(network, given.second);
        if ((first == a && second == b) || (first == b && second == a)) return &given;
    }
    return nullptr;
}

// True when the tables share an id (compared without regard to case when
// ignoreCase).
bool ShareIds(const ItemTable& one, const ItemTable& other, bool ignoreCase) {
    // The id is taken by value, so lowering its case leaves the table's item untouched. The cast
    // to unsigned char is needed because tolower is undefined for negative char values other than
    // EOF.
    auto key = [&](std::string id) {
        if (ignoreCase) {
            for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return id;
    };
    std::set<std::string> ids;
    for (const MixedItem& item : one.items) ids.insert(key(item.id));
    for (const MixedItem& item : other.items) {
        if (ids.count(key(item.id)) > 0) return true;
    }
    return false;
}

// Each pair of forms that shares ids or that [[links]] names, with its
// anchors counted by pairing them as the link of the first onto the second.
void FindEdges(const NetworkFile& network, NetworkInputs& inputs) {
    const std::int32_t n = static_cast<std::int32_t>(network.forms.size());
    for (std::int32_t a = 0; a < n; ++a) {
        // Starting b at a + 1 visits each pair once and skips a form with itself: three forms give
        // (0,1), (0,2) and (1,2). An edge's first form is therefore the earlier one in the file.
        for (std::int32_t b = a + 1; b < n; ++b) {
            const NetworkLinkGiven* given = GivenLink(network, a, b);
            const bool shared =
                ShareIds(inputs.tables[a], inputs.tables[b], given != nullptr && given->anchors.anchorsIgnoreCase);
            if (given == nullptr && !shared) continue;
            // A [[links]] table without anchors of its own leaves the pairing to shared ids, so
            // with none shared there is nothing to pair. A table that does give anchors passes
            // here even when the ids differ.
            if (given != nullptr && !given->anchors.anchorsGiven && !shared) {
                throw LinkFileError{network.fileName, given->place.line, given->place.column,
                                    "forms " + given->first + " and " + given->second +
                                        " share no item id; name the anchor pairs (pairs or file)"};
            }
            LinkInputs pairs;
            // The pairing goes through the same DirectLinkFile and ReadLinkInputs that AddPath
            // uses for the links themselves, so the anchors counted on an edge follow the same
            // rules as the link of a onto b.
            ReadLinkInputs(DirectLinkFile(network, a, b), pairs);
            NetworkEdge edge{a, b, static_cast<std::int32_t>(pairs.problem.fromAnchors.size()), given != nullptr, {}};
            for (std::size_t p = 0; p < pairs.fromIndex.size(); ++p) edge.pairs.push_back({pairs.fromIndex[p], pairs.toIndex[p]});
            inputs.skeleton.edges.push_back(edge);
            // Each form's covariance, over every item it names, as its links read it.
            std::vector<AnchorCovariance>& covariances = inputs.skeleton.covariances;
            // The first link that brings a covariance for a form fills its slot, and later links
            // of that form leave it alone.
            if (pairs.fromCovariance.given && !covariances[a].given) covariances[a] = pairs.fromCovariance;
            if (pairs.toCovariance.given && !covariances[b].given) covariances[b] = pairs.toCovariance;
        }
    }
}

// Remembers what AddPath has already made, so that paths share their links. The values are indexes
// into the record's paths and links. A link's key is directed: 1 onto 0 and 0 onto 1 are two
// links, while the paths 2, 1, 0 and 1, 0 share the link of 1 onto 0.
struct PathBook {
    std::map<std::vector<std::int32_t>, std::int32_t> paths;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> links;
};

// The index of path in the record, made with its direct links where new.
std::int32_t AddPath(const NetworkFile& network, const std::vector<std::int32_t>& forms, PathBook& book,
                     NetworkInputs& inputs) {
    NetworkRecord& record = inputs.skeleton;
    const auto known = book.paths.find(forms);
    // A sequence of forms seen before returns its old index, so callers can detect the same path
    // by comparing indexes.
    if (known != book.paths.end()) return known->second;
    NetworkPath path;
    path.forms = forms;
    for (std::size_t s = 0; s + 1 < forms.size(); ++s) {
        const std::pair<std::int32_t, std::int32_t> step{forms[s], forms[s + 1]};
        auto link = book.links.find(step);
        if (link == book.links.end()) {
            NetworkLink made;
            made.from = step.first;
            made.to = step.second;
            // linkFiles, linkInputs and record.links each grow by one here and must stay in step,
            // since one index serves all three.
            inputs.linkFiles.push_back(DirectLinkFile(network, step.first, step.second));
            ReadLinkInputs(inputs.linkFiles.back(), inputs.linkInputs.emplace_back());
            record.links.push_back(std::move(made));
            link = book.links.emplace(step, static_cast<std::int32_t>(record.links.size()) - 1).first;
        }
        path.links.push_back(link->second);
    }
    record.paths.push_back(std::move(path));
    // The key is the caller's forms, because path was moved from just above. The index is the size
    // less one, as the path is already in the record.
    book.paths.emplace(forms, static_cast<std::int32_t>(record.paths.size()) - 1);
    return static_cast<std::int32_t>(record.paths.size()) - 1;
}

// Turns a given path's ids into form indexes in the same order. An id that names no form would
// come out as -1, which must not reach AddPath; CheckGivenPath runs first and stops such a step.
std::vector<std::int32_t> FormsOf(const NetworkFile& network, const NetworkPathGiven& given) {
    std::vector<std::int32_t> forms;
    for (const std::string& id : given.forms) forms.push_back(FormIndex(network, id));
    return forms;
}

// Throws at the place of the path when two neighbouring forms have no anchors between them.
// EdgeAnchors gives 0 both for a missing edge and for an edge with no pairs, and an unknown id,
// being -1, matches no edge either.
void CheckGivenPath(const NetworkFile& network, const NetworkInputs& inputs, const NetworkPathGiven& given) {
    for (std::size_t s = 0; s + 1 < given.forms.size(); ++s) {
        const std::int32_t a = FormIndex(network, given.forms[s]);
        const std::int32_t b = FormIndex(network, given.forms[s + 1]);
        if (EdgeAnchors(inputs.skeleton.edges, a, b) == 0) {
            throw LinkFileError{network.fileName, given.place.line, given.place.column,
                                "the path steps from " + given.forms[s] + " to " + given.forms[s + 1] +
                                    ", which share no anchors"};
        }
    }
}

// Each form's paths: built on (the chain's one, or the average's) and compared.
void ChoosePaths(const NetworkFile& network, NetworkInputs& inputs, PathBook& book) {
    NetworkRecord& record = inputs.skeleton;
    const std::int32_t n = static_cast<std::int32_t>(network.forms.size());
    // Given paths are checked before any path is built, and for the joint way too, although that
    // way then uses no paths.
    for (const NetworkPathGiven& given : network.paths) CheckGivenPath(network, inputs, given);
    const std::vector<std::int32_t> parent = ShortestPaths(n, record.edges, record.base);
    record.forms.assign(static_cast<std::size_t>(n), NetworkFormResult{});
    for (std::int32_t f = 0; f < n; ++f) {
        // The base must be skipped before the test of parent, because its parent is -1 just like
        // that of a form not reached. Its result stays empty.
        if (f == record.base) continue;
        if (parent[f] < 0) {
            const SourcePlace& place = network.forms[f].place;
            throw LinkFileError{network.fileName, place.line, place.column,
                                "form " + network.forms[f].id + " shares anchors with no form linked to the base " +
                                    network.base + " (forms join when their tables share item ids or [[links]] "
                                    "names them)"};
        }
        // The joint way takes every form at once: no paths.
        if (record.joint) continue;
        std::vector<std::vector<std::int32_t>> built;
        for (const NetworkPathGiven& given : network.paths) {
            // Given paths belong to the form they start from, and a form may have several. When
            // there are any, they replace the path or paths found below.
            if (FormIndex(network, given.forms.front()) == f) built.push_back(FormsOf(network, given));
        }
        bool more = false;
        std::vector<std::vector<std::int32_t>> simple = SimplePaths(n, record.edges, f, record.base, MAX_FORM_PATHS, more);
        if (built.empty()) {
            if (!record.average) {
                // Follows the parents down to the base: with base 0, parent[3] = 1 and parent[1] =
                // 0, form 3 gets the path 3, 1, 0. The loop ends because each parent is one step
                // nearer the base, and forms not reached were refused above.
                std::vector<std::int32_t> path = {f};
                while (path.back() != record.base) path.push_back(parent[path.back()]);
                built.push_back(path);
            } else {
                // SimplePaths keeps at most MAX_FORM_PATHS, so going on here would average a part
                // of the paths without saying so. A chain carries on instead, and morePaths
                // records that its comparison is not complete.
                if (more) {
                    throw LinkFileError{network.fileName, network.pathsPlace.line, network.pathsPlace.column,
                                        "form " + network.forms[f].id + " reaches the base by more than " +
                                            std::to_string(MAX_FORM_PATHS) +
                                            " paths; give the paths to average in [link] paths"};
                }
                built = simple;
            }
        }
        NetworkFormResult& form = record.forms[f];
        for (const std::vector<std::int32_t>& path : built) form.paths.push_back(AddPath(network, path, book, inputs));
        form.comparedPaths = form.paths;
        form.morePaths = more;
        // A chain compares its path with the form's other simple paths.
        if (!record.average) {
            for (const std::vector<std::int32_t>& path : simple) {
                const std::int32_t p = AddPath(network, path, book, inputs);
                // The path built on is usually among the simple ones as well; AddPath then returns
                // its known index and the search keeps it from being listed twice. The paths built
                // on stay at the front.
                if (std::find(form.comparedPaths.begin(), form.comparedPaths.end(), p) == form.comparedPaths.end()) {
                    form.comparedPaths.push_back(p);
                }
            }
        }
    }
}

}  // namespace

// Makes the link file of one form onto another from the shared settings, the two forms' sections
// and the pair's anchors. The anchor fields are emptied first, so a pair without a [[links]] table
// carries no anchor choice at all. If a table names A then B, asking for B onto A gives its pairs
// swapped.
LinkFile DirectLinkFile(const NetworkFile& network, std::int32_t from, std::int32_t to) {
    LinkFile link = network.settings;
    link.fileName = network.fileName;
    link.title = network.forms[from].id + " onto " + network.forms[to].id;
    link.from = network.forms[from].section;
    link.to = network.forms[to].section;
    link.anchorsGiven = false;
    link.anchors.clear();
    link.anchorsIgnoreCase = false;
    link.excluded.clear();
    if (const NetworkLinkGiven* given = GivenLink(network, from, to)) {
        TakeAnchorChoice(given->anchors, given->first != network.forms[from].id, link);
    }
    return link;
}

// Fills inputs in an order that matters: the base index and the tables come first, then the edges
// that are found from the tables, then the paths that follow the edges, and last the closed paths.
// Whatever inputs held before is dropped.
void ReadNetworkInputs(const NetworkFile& network, NetworkInputs& inputs) {
    inputs = NetworkInputs{};
    NetworkRecord& record = inputs.skeleton;
    record.title = network.title.empty() ? network.fileName : network.title;
    record.fileName = network.fileName;
    record.base = FormIndex(network, network.base);
    record.average = network.way == NetworkWay::Average;
    // The tables are sized once and filled by index, so tables, formIds, formFiles and
    // formItemCounts all run in the file's order of forms.
    inputs.tables.resize(network.forms.size());
    for (std::size_t f = 0; f < network.forms.size(); ++f) {
        ReadItemTable(network.forms[f].section, inputs.tables[f]);
        record.formIds.push_back(network.forms[f].id);
        record.formFiles.push_back(inputs.tables[f].csv.fileName);
        record.formItemCounts.push_back(static_cast<std::int32_t>(inputs.tables[f].items.size()));
    }
    // This has to come before FindEdges, which writes into the slots by form index.
    record.covariances.assign(network.forms.size(), AnchorCovariance{});
    record.joint = network.way == NetworkWay::Joint;
    record.jointHaberman = network.jointHaberman;
    record.jointCriterion = network.settings.method;
    FindEdges(network, inputs);
    // The equating's two forms need every item's estimated parameters in their
    // covariance files, not only their anchors'.
    if (network.equateGiven) {
        // These reads come after FindEdges and go into the same slots its links may have filled. A
        // form without a covariance file keeps its slot as it is.
        for (const std::string& id : {network.equateFrom, network.equateTo}) {
            const std::int32_t f = FormIndex(network, id);
            const std::string& file = network.forms[f].section.covarianceFile;
            if (!file.empty()) ReadCovarianceTable(file, inputs.tables[f], {}, true, record.covariances[f]);
        }
    }
    // One book serves the forms' paths and the closed paths, so a cycle reuses links already read.
    // The cycle 0, 1, 2, 0 needs the links 0 onto 1, 1 onto 2 and 2 onto 0, and the last may
    // already exist from form 2's own path.
    PathBook book;
    ChoosePaths(network, inputs, book);
    bool more = false;
    // The joint way has no closed paths, and more then stays false.
    const std::vector<std::vector<std::int32_t>> cycles =
        record.joint ? std::vector<std::vector<std::int32_t>>()
                     : ClosedPaths(static_cast<std::int32_t>(network.forms.size()), record.edges, record.base, MAX_CYCLES, more);
    for (const std::vector<std::int32_t>& cycle : cycles) {
        NetworkCycle closed;
        closed.path = AddPath(network, cycle, book, inputs);
        record.cycles.push_back(closed);
    }
    record.moreCycles = more;
    // The other files the run depends on, beside the network file and the forms' tables. The set
    // drops repeats, such as one weights file used for both scales, and leaves the names sorted.
    std::set<std::string> others;
    for (const NetworkLinkGiven& given : network.links) {
        // Anchors written in the network file carry its own name and add nothing. Only the first
        // anchor is looked at, which counts on all anchors of a table coming from one file.
        if (!given.anchors.anchors.empty() && given.anchors.anchors.front().file != network.fileName) {
            others.insert(given.anchors.anchors.front().file);
        }
    }
    for (const NetworkForm& form : network.forms) {
        if (!form.section.covarianceFile.empty()) others.insert(form.section.covarianceFile);
    }
    for (const GridSection* grid : {&network.settings.toScale, &network.settings.fromScale}) {
        if (!grid->weightsFile.empty()) others.insert(grid->weightsFile);
    }
    if (network.equateGiven) {
        for (const PopulationRequest* population : {&network.equate.toPopulation, &network.equate.fromPopulation}) {
            if (!population->path.empty()) others.insert(population->path);
        }
    }
    inputs.otherInputs.assign(others.begin(), others.end());
}
