// A network file: many forms of a test, the links between them and how each
// form is carried onto the base form's scale (a chain of direct links or the
// bisector of several chains). The front end of the network: read and checked
// whole, with the link file's own readers for the tables, the anchors and
// [link], before anything is computed or written. Every fault is thrown as
// LinkFileError at its line and column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "equating/equating_result.h"
#include "linkfile/link_file.h"

enum class NetworkWay : std::int32_t { Chain, Average, Joint };

// One [[forms]] table: its id and its table's keys, as a link file's [from].
struct NetworkForm {
    std::string id;
    SourcePlace place;
    TestSection section;
};

// One [[links]] table: the two forms and the anchors of the pair, read as
// [anchors] (pairs name the first form's id, then the second's).
struct NetworkLinkGiven {
    std::string first;
    std::string second;
    SourcePlace place;
    LinkFile anchors;   // its anchor fields alone
};

// A path given in [link] paths: form ids from a form to the base.
struct NetworkPathGiven {
    std::vector<std::string> forms;
    SourcePlace place;
};

struct NetworkFile {
    std::string fileName;
    std::string title;
    std::string base;
    SourcePlace basePlace;
    std::vector<NetworkForm> forms;
    std::vector<NetworkLinkGiven> links;
    // [link]: the settings every direct link is made with (method, weights,
    // symmetric, fixA, start), in a link file's fields.
    LinkFile settings;
    NetworkWay way = NetworkWay::Chain;
    std::vector<NetworkPathGiven> paths;
    SourcePlace pathsPlace;
    // average: the weights from the covariances of the item estimates (given
    // or, by default, when every form has a covariance file).
    bool weighted = false;
    // The outputs ("": not asked): a folder of the carried tables, the
    // reports, the conversion table.
    std::string outputFolder;
    std::string report;
    std::string json;
    std::string plot;
    std::string outputEquating;
    SourcePlace outputFolderPlace, reportPlace, jsonPlace, plotPlace, outputEquatingPlace;
    // [equate]: the scores of form equateFrom as scores of form equateTo.
    bool equateGiven = false;
    std::string equateFrom;
    std::string equateTo;
    SourcePlace equatePlace;
    EquatingRequest equate;
};

// True when the TOML file fileName has [[forms]]: a network file. A file that
// cannot be opened throws LinkInputError; one that is not TOML is no network
// (the link file's reader tells what is wrong with it).
bool IsNetworkFile(const std::string& fileName);

// Reads the network file fileName; paths in it are relative to its directory.
// Throws LinkInputError or LinkFileError.
void ReadNetworkFile(const std::string& fileName, NetworkFile& network);

// The index of the form named id, or -1.
std::int32_t FormIndex(const NetworkFile& network, const std::string& id);
