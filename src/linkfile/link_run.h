// A link file in, its record out: the one sequence of steps from a link file
// to the linked and equated record, shared by the link command and every
// other way in that runs link files (so none of them can go out of step):
// read and check every input, link (in rounds where the drift test purifies),
// check what the link carries, equate.
// Nothing is written here.
#pragma once

#include <functional>
#include <string>

#include "linkfile/link_file.h"
#include "linking/link_record.h"

// What a run of a link file holds: the file read, its inputs and the record.
struct LinkRun {
    LinkFile link;
    LinkInputs inputs;
    LinkAnalysis record;
};

// Steps a caller adds to the run: after the link file is read (before its
// inputs are), and after every input is read and checked (before the link).
struct LinkRunSteps {
    std::function<void(LinkFile&)> afterLinkFile;
    std::function<void(const LinkFile&, const LinkInputs&)> beforeLink;
};

// Runs the link file fileName into run. Throws LinkInputError or LinkFileError
// for an input that cannot be opened or is wrong (also a carried parameter or
// population point that is not a number). Returns false when the link gives no
// A and K (the record says why); true when run.record holds the link and,
// when the file asks for it, the equating.
bool RunLinkFile(const std::string& fileName, LinkRun& run, const LinkRunSteps& steps = {});
