// The link of a link file followed by the test of its anchors for drift and,
// with purification, the rounds of linking again without the flagged anchors.
#pragma once

#include <string>

#include "analysis/link_record.h"
#include "linkfile/link_file.h"

// Links inputs' problem (AnalyseMixedLink under link's method and start) and
// tests its anchors as link.drift asks (Out: drift). With purify, each round
// drops every flagged anchor from inputs (In/Out: its pairs) and links again,
// until no anchor is flagged or dropping them would leave fewer than
// minAnchors; result (Out) is the last round's link. Returns false (whyNot,
// Out) when a round's link fails.
bool LinkAndTestDrift(const LinkFile& link, LinkInputs& inputs, MixedLinkResult& result, DriftResult& drift,
                      std::string& whyNot);
