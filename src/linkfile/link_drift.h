// The link of a link file with the test of its anchors for drift and, with
// purification, the rounds of linking again without the flagged anchors.
#pragma once

#include "linkfile/link_file.h"
#include "linking/link_record.h"

// Links inputs' problem (completed by CompleteLinkProblem, which gives it
// link's [drift] request) (Out: record, the engine's record of the last round). With purify, each round whose test
// flags anchors drops them from inputs (In/Out: its pairs) and links again,
// until no anchor is flagged or dropping them would leave fewer than
// minAnchors; the record carries every round. Returns false when a round's
// link fails (record.summary.whyNot says why, and after which round).
bool LinkAndTestDrift(const LinkFile& link, LinkInputs& inputs, LinkAnalysis& record);
