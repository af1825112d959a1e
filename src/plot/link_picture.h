// The picture of a link: a standalone SVG drawing of one complete run's
// characteristic curves, the criterion's contributions and the anchors' influence.
#pragma once

#include <string>

#include "analysis/link_analysis.h"
#include "run/run_state.h"

// Draws the picture of the complete run in state, with its analysis, into svg
// (Out): the whole text of one SVG file.
void WriteLinkPicture(const RunState& state, const LinkAnalysis& analysis, std::string& svg);
