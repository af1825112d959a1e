// The picture of a complete run: the run state and its analysis turned into the
// SVG file of the link.
#pragma once

#include <string>

#include "analysis/link_analysis.h"
#include "plot/svg_picture.h"
#include "run/run_state.h"

// The number of theta values at which the picture draws each curve, -4 to 4.
constexpr std::int32_t PICTURE_CURVE_POINTS = 161;

// Fills the picture of a complete run from its state (title, model, outcome,
// grid, the anchors' curves and the criterion's contributions) and from the
// analysis (the refined minimum and the jackknife). Reads only.
LinkPicture FillLinkPicture(const RunState& state, const LinkAnalysis& analysis);

// Out: svg, the whole SVG file of the picture of the run.
void WriteLinkPicture(const RunState& state, const LinkAnalysis& analysis, std::string& svg);
