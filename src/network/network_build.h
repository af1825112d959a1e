// The network's inputs made one problem: every form's table, the edges of
// the forms that share anchors, the paths each form is built on and compared
// by, the closed paths, and each direct link they need as a two-test link's
// inputs; then the analysis of that problem.
#pragma once

#include <string>
#include <vector>

#include "network/network.h"
#include "network/network_file.h"

struct NetworkInputs {
    std::vector<ItemTable> tables;          // per form
    std::vector<std::string> otherInputs;   // anchors' and weights' files besides the tables
    std::vector<LinkFile> linkFiles;        // per direct link of skeleton.links
    std::vector<LinkInputs> linkInputs;     // and its tables, anchors and problem
    // The record without the links' findings and the coefficients: forms,
    // edges, links (from, to), paths (forms, links), each form's paths, the
    // closed paths.
    NetworkRecord skeleton;
};

// Reads every table of network and builds the problem; a table that cannot
// be used, two forms whose anchors cannot be paired, a given path that leaves
// the links, a form no path reaches throws LinkFileError (LinkInputError for a
// file that cannot be opened).
void ReadNetworkInputs(const NetworkFile& network, NetworkInputs& inputs);

// The link file of the direct link of form from onto form to: [link]'s
// settings, the two forms' tables and the pair's anchors (as [[links]] gives
// them, reversed where the link runs the other way).
LinkFile DirectLinkFile(const NetworkFile& network, std::int32_t from, std::int32_t to);

// Makes every direct link of inputs by the link engine and composes them
// (Out: record), with the coefficients of [equate]'s forms. False (whyNot,
// Out) when a link gives no A and K.
bool AnalyseNetwork(const NetworkFile& network, const NetworkInputs& inputs, NetworkRecord& record,
                    std::string& whyNot);

// The equating of [equate]'s forms by their coefficients in record (In/Out:
// record.equating), once their carried items and population are checked.
void EquateThroughNetwork(const NetworkFile& network, const NetworkInputs& inputs, NetworkRecord& record);
