// A network file in, its record out: the one sequence of steps from a network
// file to the linked, composed and equated record, shared by the link command
// and every other way in that runs network files: read and check every input,
// make and compose the direct links, check what each form carries, equate.
// Nothing is written here.
#pragma once

#include <functional>
#include <string>

#include "network/network_build.h"

struct NetworkRun {
    NetworkFile network;
    NetworkInputs inputs;
    NetworkRecord record;
    std::string whyNot;   // why the network failed, when it did
};

// A step a caller adds after every input is read and checked, before the
// first link is made.
struct NetworkRunSteps {
    std::function<void(const NetworkFile&, const NetworkInputs&)> beforeLinks;
};

// Runs the network file fileName into run. Throws LinkInputError or
// LinkFileError for an input that cannot be opened or is wrong (also a
// carried parameter or population point that is not a number). Returns false
// when a link gives no A and K (run.whyNot says which and why).
bool RunNetworkFile(const std::string& fileName, NetworkRun& run, const NetworkRunSteps& steps = {});
