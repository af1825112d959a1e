// The network file: TOML read by toml++; the forms, each link's anchors and
// [link] through the link file's readers, the network's own keys here.
#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

#include "linkfile/equating_request.h"
#include "linkfile/link_sections.h"
#include "linkfile/toml_checks.h"
#include "network/network_file.h"

namespace {

// The parsed tree dies with ReadNetworkFile's root, so the line and column are copied out as plain
// numbers that the NetworkFile can keep for errors raised afterwards.
SourcePlace PlaceOf(const toml::node& node) {
    return SourcePlace{static_cast<std::int64_t>(node.source().begin.line),
                       static_cast<std::int64_t>(node.source().begin.column)};
}

// key serves the message alone. as_string() is null for any other node type, so the type test has
// to come first. An empty string passes here; PathAt and ReadForms refuse it themselves where a
// name is needed.
std::string StringAt(const NetworkFile& network, const toml::node& node, const std::string& key) {
    if (!node.is_string()) RefuseAt(network.fileName, node.source(), key + " must be a string in quotes");
    return node.as_string()->get();
}

// A path of the network file, relative to its directory.
std::string PathAt(const NetworkFile& network, const toml::node& node, const std::string& key) {
    const std::string text = StringAt(network, node, key);
    if (text.empty()) RefuseAt(network.fileName, node.source(), key + " must name a file");
    const std::filesystem::path path(text);
    // An absolute path is kept exactly as written, without the normalising below.
    if (path.is_absolute()) return text;
    // The joining works on the text alone, so the file need not exist yet, as an output does not.
    // With the network file runs/net.toml, "../out/a.json" becomes runs/../out/a.json and then
    // out/a.json. A network file named without a directory has an empty parent path, which leaves
    // the path relative to the working directory.
    return (std::filesystem::path(network.fileName).parent_path() / path).lexically_normal().string();
}

// A form id at node that must name a form of the network.
std::string FormAt(const NetworkFile& network, const toml::node& node, const std::string& key) {
    // The id is looked up among the forms read so far, so ReadForms must have finished before
    // base, links, paths or [equate] are read. The match is exact, with case and spaces counting.
    const std::string id = StringAt(network, node, key);
    if (FormIndex(network, id) < 0) {
        std::string ids;
        for (const NetworkForm& form : network.forms) ids += (ids.empty() ? "" : ", ") + form.id;
        RefuseAt(network.fileName, node.source(), key + " names no form: '" + id + "'; the forms are " + ids);
    }
    return id;
}

// Forms are appended in the order of the file, and that position is the index FormIndex gives. A
// form is pushed after its own checks, so each id test sees just the forms before it.
void ReadForms(const toml::node& node, NetworkFile& network) {
    const toml::array* forms = node.as_array();
    // Once this test has passed, as_table() on an element cannot be null, which the loop relies
    // on.
    if (forms == nullptr || !forms->is_array_of_tables()) {
        RefuseAt(network.fileName, node.source(), "forms must be tables [[forms]], each with its id and items");
    }
    for (const toml::node& element : *forms) {
        const toml::table& table = *element.as_table();
        NetworkForm form;
        form.place = PlaceOf(element);
        const toml::node* id = table.get("id");
        if (id == nullptr) RefuseAt(network.fileName, table.source(), "[[forms]] needs id = \"...\" (the form's name)");
        form.id = StringAt(network, *id, "id");
        if (form.id.empty()) RefuseAt(network.fileName, id->source(), "a form's id must not be empty");
        // The id names the form's carried table, ID.csv, on every system.
        for (const char c : form.id) {
            // The cast matters where char is signed: a byte of a UTF-8 letter such as 0xC3 would
            // be -61 there, fall below 0x20 and be refused as a control character. As unsigned it
            // is 195 and passes.
            if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
                RefuseAt(network.fileName, id->source(),
                         "a form's id names its carried table ID.csv: it may not hold / \\ : * ? \" < > | or a control "
                         "character");
            }
        }
        // Both names consist of characters the loop above allows, so they need a test of their
        // own.
        if (form.id == "." || form.id == "..") {
            RefuseAt(network.fileName, id->source(), "a form's id names its carried table ID.csv: not . or ..");
        }
        // The form at hand is not in network.forms yet, so a hit can only be an earlier form with
        // the same id. Unique ids let FormIndex stop at its first match.
        if (FormIndex(network, form.id) >= 0) {
            RefuseAt(network.fileName, id->source(), "form " + form.id + " is given twice");
        }
        // The rest of the table is a test's section as in a link file. "id" is passed along as the
        // one key that belongs to the network and has been read above.
        ReadTestTable(table, network.fileName, "[[forms]] " + form.id, {"id"}, form.section);
        network.forms.push_back(form);
    }
    // Tested after the loop, so a fault inside a form is reported before the shortage of forms.
    if (network.forms.size() < 2) {
        RefuseAt(network.fileName, node.source(), "a network needs at least two [[forms]]");
    }
}

// Needs the forms, since both ends of a link are checked against them. The two ids stay in the
// order given, because the anchors read with them belong to that order; only the test for
// duplicates ignores it.
void ReadLinks(const toml::node& node, NetworkFile& network) {
    const toml::array* links = node.as_array();
    if (links == nullptr || !links->is_array_of_tables()) {
        RefuseAt(network.fileName, node.source(), "links must be tables [[links]], each with forms = [\"A\", \"B\"]");
    }
    // Holds each pair of forms already linked, the smaller id first.
    std::set<std::pair<std::string, std::string>> seen;
    for (const toml::node& element : *links) {
        const toml::table& table = *element.as_table();
        NetworkLinkGiven link;
        link.place = PlaceOf(element);
        const toml::node* forms = table.get("forms");
        if (forms == nullptr) RefuseAt(network.fileName, table.source(), "[[links]] needs forms = [\"A\", \"B\"]");
        const toml::array* pair = forms->as_array();
        // The size must be exactly 2 before the two elements are indexed below.
        if (pair == nullptr || pair->size() != 2) {
            RefuseAt(network.fileName, forms->source(), "forms must be [\"A\", \"B\"], two form ids");
        }
        link.first = FormAt(network, (*pair)[0], "forms");
        link.second = FormAt(network, (*pair)[1], "forms");
        if (link.first == link.second) {
            RefuseAt(network.fileName, forms->source(), "a link joins two different forms, not " + link.first + " with itself");
        }
        // minmax puts the two ids in order, so F1 with F2 and F2 with F1 both give the key (F1,
        // F2), and the second insertion fails. The references that minmax returns are copied into
        // the set's strings, so the key does not depend on link, which goes away at the end of the
        // pass.
        if (!seen.insert(std::minmax(link.first, link.second)).second) {
            RefuseAt(network.fileName, forms->source(),
                     "the link of " + link.first + " and " + link.second + " is given twice (one [[links]] serves both directions)");
        }
        link.anchors.fileName = network.fileName;
        // The label gives messages the two forms, for example [[links]] F1-F2. "forms" is passed
        // as the network's own key of this table.
        ReadAnchorsTable(table, network.fileName, "[[links]] " + link.first + "-" + link.second, {"forms"},
                         link.anchors);
        network.links.push_back(link);
    }
}

// [link] network and, for the joint way, its method (which the link file's
// reader of [link] does not know: it is taken out of the table here).
void ReadNetworkWay(toml::table& root, NetworkFile& network) {
    // Without a [link] table the way and jointHaberman keep the defaults of NetworkFile. A link
    // key that is not a table also returns here without a message; ReadLinkSettings gets the same
    // root afterwards.
    toml::node* node = root.get("link");
    toml::table* table = node == nullptr ? nullptr : node->as_table();
    if (table == nullptr) return;
    if (const toml::node* way = table->get("network")) {
        const std::string name = StringAt(network, *way, "network");
        if (name == "chain") {
            network.way = NetworkWay::Chain;
        } else if (name == "average") {
            network.way = NetworkWay::Average;
        } else if (name == "joint") {
            network.way = NetworkWay::Joint;
        } else {
            RefuseAt(network.fileName, way->source(), "unknown network '" + name + "'; allowed: chain, average, joint");
        }
    }
    const toml::node* method = table->get("method");
    // A method that is not a string counts as not haberman and stays in the table, so it goes on
    // to ReadLinkSettings with the other settings.
    const bool haberman = method != nullptr && method->is_string() && method->as_string()->get() == "haberman";
    if (network.way == NetworkWay::Joint) {
        // Haberman's least squares is the network's own; HB and SL are read
        // with [link] as for every link.
        network.jointHaberman = haberman;
        // The erase destroys the node that method points to, so method must not be used after this
        // line in this branch.
        if (haberman) table->erase("method");
        if (const toml::node* symmetric = table->get("symmetric")) {
            // symmetric = false is let through, because it says what the joint way does anyway. A
            // value that is not a boolean is left in the table for ReadLinkSettings.
            if (symmetric->is_boolean() && symmetric->as_boolean()->get()) {
                RefuseAt(network.fileName, symmetric->source(),
                         "network = \"joint\" compares each form with the common scale one way; symmetric = true "
                         "is a key of the chain and the average");
            }
        }
        // The joint minimum starts from Haberman's solution; a start given
        // for the direct links would do nothing there.
        if (const toml::node* start = table->get("start")) {
            // The key is refused whatever its value, since its presence alone shows that a start
            // was expected to count.
            RefuseAt(network.fileName, start->source(),
                     "network = \"joint\" starts from Haberman's solution; start is a key of the chain and the average");
        }
    } else if (haberman) {
        // haberman is true only when method was found, so the pointer is not null here.
        RefuseAt(network.fileName, method->source(), "method = \"haberman\" is the method of network = \"joint\"");
    }
}

// Runs after ReadNetworkWay, because which keys are allowed depends on network.way, and after the
// forms and the base, because weights need the forms' covariance files and paths must end at the
// base.
void ReadNetworkKeys(const toml::table& root, NetworkFile& network) {
    const toml::node* node = root.get("link");
    const toml::table* table = node == nullptr ? nullptr : node->as_table();
    if (table == nullptr) return;
    if (const toml::node* weighted = table->get("weighted")) {
        if (!weighted->is_boolean()) RefuseAt(network.fileName, weighted->source(), "weighted must be true or false");
        if (network.way != NetworkWay::Average) {
            RefuseAt(network.fileName, weighted->source(), "weighted is a key of network = \"average\" alone");
        }
        network.weighted = weighted->as_boolean()->get();
        // The loop refuses at the first form without a covariance file. weighted = false passes
        // for any forms.
        for (const NetworkForm& form : network.forms) {
            if (network.weighted && form.section.covarianceFile.empty()) {
                RefuseAt(network.fileName, weighted->source(),
                         "weighted = true needs every form's covariance of its item estimates; form " + form.id +
                             " has none (weighted = false averages by (1 + A^2)^(-1/2))");
            }
        }
    } else if (network.way == NetworkWay::Average) {
        // With no weighted key, the average is weighted exactly when all the forms have a
        // covariance file. Three forms of which two have one give true, true, false, and so an
        // unweighted average without an error, where weighted = true would be refused.
        network.weighted = true;
        for (const NetworkForm& form : network.forms) network.weighted = network.weighted && !form.section.covarianceFile.empty();
    }
    if (const toml::node* paths = table->get("paths")) {
        network.pathsPlace = PlaceOf(*paths);
        if (network.way == NetworkWay::Joint) {
            RefuseAt(network.fileName, paths->source(), "paths is a key of network = \"chain\" or \"average\": the "
                                                        "joint way takes every form at once");
        }
        const toml::array* list = paths->as_array();
        if (list == nullptr || list->empty()) {
            RefuseAt(network.fileName, paths->source(), "paths must be a list of paths, each [\"F4\", ..., base]");
        }
        // The first form of each path, filled for the chain alone.
        std::set<std::string> starts;
        for (const toml::node& element : *list) {
            const toml::array* ids = element.as_array();
            if (ids == nullptr || ids->size() < 2) {
                RefuseAt(network.fileName, element.source(), "a path must be a list of two or more form ids");
            }
            NetworkPathGiven path;
            path.place = PlaceOf(element);
            for (const toml::node& id : *ids) {
                path.forms.push_back(FormAt(network, id, "paths"));
                // The id has just been pushed and counts once itself, so a count above 1 means
                // that it stood earlier in this path.
                if (std::count(path.forms.begin(), path.forms.end(), path.forms.back()) > 1) {
                    RefuseAt(network.fileName, id.source(), "a path passes form " + path.forms.back() + " twice");
                }
            }
            // Together with the rule against repeats, this keeps the base out of every other
            // position. With base F1, [F4, F2, F1] passes, [F1, F2] is refused here and [F1, F2,
            // F1] was refused above, so no path can start at the base.
            if (path.forms.back() != network.base) {
                RefuseAt(network.fileName, element.source(), "a path must end at the base form " + network.base);
            }
            // Paths are equal when the same forms stand in the same order. This comes before the
            // chain's test, so that an exact repeat is reported as such and not as a second path
            // for its form.
            for (const NetworkPathGiven& before : network.paths) {
                if (before.forms == path.forms) RefuseAt(network.fileName, element.source(), "the path is given twice");
            }
            // The && stops at the way, so nothing is inserted for the average, where several paths
            // may start at one form.
            if (network.way == NetworkWay::Chain && !starts.insert(path.forms.front()).second) {
                RefuseAt(network.fileName, element.source(),
                         "a chain takes one path for each form; form " + path.forms.front() +
                             " has two (network = \"average\" averages them)");
            }
            network.paths.push_back(path);
        }
    }
}

// An output that is not named keeps its empty path, which is how ReadEquate tells whether an
// equating file was asked for.
void ReadOutputs(const toml::table& root, NetworkFile& network) {
    const toml::node* node = root.get("output");
    if (node == nullptr) return;
    const toml::table* table = node->as_table();
    if (table == nullptr) RefuseAt(network.fileName, node->source(), "output must be a table ([output])");
    CheckTableKeys(*table, {"items", "report", "json", "plot", "equating"}, "[output]", network.fileName);
    // Each row ties a key to the two members it fills, the path and its place. A new output needs
    // a row here and its key in the list of allowed keys above, or it is either refused or never
    // read.
    const struct {
        const char* key;
        std::string NetworkFile::*file;
        SourcePlace NetworkFile::*place;
    } outputs[] = {{"items", &NetworkFile::outputFolder, &NetworkFile::outputFolderPlace},
                   {"report", &NetworkFile::report, &NetworkFile::reportPlace},
                   {"json", &NetworkFile::json, &NetworkFile::jsonPlace},
                   {"plot", &NetworkFile::plot, &NetworkFile::plotPlace},
                   {"equating", &NetworkFile::outputEquating, &NetworkFile::outputEquatingPlace}};
    for (const auto& output : outputs) {
        if (const toml::node* value = table->get(output.key)) {
            network.*output.file = PathAt(network, *value, output.key);
            network.*output.place = PlaceOf(*value);
        }
    }
}

// [equate] with from and to (form ids), the rest as a link file's [equate].
void ReadEquate(toml::table& root, NetworkFile& network) {
    // Runs after ReadOutputs, whose outputEquating decides whether a file without [equate] is
    // accepted.
    toml::node* node = root.get("equate");
    if (node == nullptr) {
        if (!network.outputEquating.empty()) {
            // There is no [equate] node to point at, so the message uses the place kept for the
            // output key.
            throw LinkFileError{network.fileName, network.outputEquatingPlace.line, network.outputEquatingPlace.column,
                                "[output] equating needs an [equate] table with from and to (form ids)"};
        }
        return;
    }
    toml::table* table = node->as_table();
    if (table == nullptr) RefuseAt(network.fileName, node->source(), "equate must be a table ([equate])");
    network.equatePlace = PlaceOf(*node);
    // Both keys are handled alike: each pointer says where the checked form id goes. A missing
    // from is reported before a missing to.
    for (const auto& [key, field] : {std::pair<const char*, std::string*>{"from", &network.equateFrom},
                                     std::pair<const char*, std::string*>{"to", &network.equateTo}}) {
        const toml::node* value = table->get(key);
        if (value == nullptr) {
            RefuseAt(network.fileName, table->source(),
                     std::string("[equate] of a network needs ") + key + " = \"...\" (a form id; from's scores are "
                     "converted to to's)");
        }
        *field = FormAt(network, *value, key);
    }
    if (network.equateFrom == network.equateTo) {
        // The place of to is still in the table at this point; the erasing below must stay after
        // this test.
        RefuseAt(network.fileName, table->get("to")->source(), "[equate] from and to must be two different forms");
    }
    // The other keys are a link file's [equate]; from and to are read.
    table->erase("from");
    table->erase("to");
    network.equate = ReadEquatingRequest(*table, network.fileName);
    // Set last, so it is true only once the whole request has been read.
    network.equateGiven = true;
}

// The size limit and the shape check come before the parser sees the content. Their own errors
// pass through unchanged.
toml::table ParseToml(const std::string& fileName) {
    const std::string content = ReadInputFile(fileName, MAX_LINK_FILE_BYTES, "a network file");
    CheckTomlShape(content, fileName);
    try {
        return toml::parse(content, fileName);
    } catch (const toml::parse_error& error) {
        // The library's error is turned into a LinkFileError with its line and column, so callers
        // meet one type for a wrong file whichever stage found the fault.
        throw LinkFileError{fileName, static_cast<std::int64_t>(error.source().begin.line),
                            static_cast<std::int64_t>(error.source().begin.column),
                            "is not TOML: " + std::string(error.description())};
    }
}

}  // namespace

// Returns the position in network.forms, or -1 when no form has the id. ReadForms relies on the -1
// to find repeated ids and FormAt to refuse unknown ones.
std::int32_t FormIndex(const NetworkFile& network, const std::string& id) {
    for (std::size_t f = 0; f < network.forms.size(); ++f) {
        if (network.forms[f].id == id) return static_cast<std::int32_t>(f);
    }
    return -1;
}

// The reading stands outside the try, so an error from ReadInputFile reaches the caller and is not
// taken as the answer "no network file".
bool IsNetworkFile(const std::string& fileName) {
    const std::string content = ReadInputFile(fileName, MAX_LINK_FILE_BYTES, "a link file");
    // A file the TOML library must not see is refused by the link file's own
    // reading, in its words.
    try {
        CheckTomlShape(content, fileName);
        // Only the presence of the top-level key counts, not its type: forms = 3 also makes a
        // network file, and ReadForms then refuses it with a message about [[forms]].
        return toml::parse(content, fileName).contains("forms");
    } catch (const toml::parse_error&) {
        return false;
    } catch (const LinkFileError&) {
        return false;
    }
}

// The order of the steps matters: forms before anything that names a form, the base before the
// paths, the network's way before the settings, and the outputs before [equate].
void ReadNetworkFile(const std::string& fileName, NetworkFile& network) {
    // Starts from the defaults, since the readers append to the lists; forms left from an earlier
    // read would be reported as given twice.
    network = NetworkFile{};
    network.fileName = fileName;
    // The tree is not const because ReadNetworkWay and ReadEquate take out the keys they have
    // dealt with.
    toml::table root = ParseToml(fileName);
    CheckTableKeys(root, {"title", "base", "forms", "links", "link", "output", "equate"}, "the network file", fileName);
    if (const toml::node* title = root.get("title")) {
        network.title = StringAt(network, *title, "title");
        RefuseControlCharacters(fileName, title->source(), network.title, "title", "a title");
    }
    ReadForms(*root.get("forms"), network);
    const toml::node* base = root.get("base");
    if (base == nullptr) {
        // A missing key has no place of its own, so the message points to the start of the file.
        throw LinkFileError{fileName, 1, 1, "the network file needs base = \"...\" (the form whose scale the others go onto)"};
    }
    network.base = FormAt(network, *base, "base");
    network.basePlace = PlaceOf(*base);
    if (const toml::node* links = root.get("links")) ReadLinks(*links, network);
    network.settings.fileName = fileName;
    // Must come before ReadLinkSettings, because it removes method = "haberman" from the table
    // that reader is given.
    ReadNetworkWay(root, network);
    // The three names are the network's own keys in [link]; ReadNetworkWay has read the first and
    // ReadNetworkKeys reads the other two next.
    ReadLinkSettings(root, fileName, {"network", "paths", "weighted"}, network.settings);
    ReadNetworkKeys(root, network);
    ReadOutputs(root, network);
    ReadEquate(root, network);
}
