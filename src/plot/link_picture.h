// The picture of a complete run: the run state and its analysis turned into the
// SVG file of the link.
#pragma once

#include <string>

#include "analysis/link_analysis.h"
#include "plot/svg_picture.h"
#include "run/run_state.h"

// Fills the picture of a complete run from its state (title, model, outcome,
// grid) and from its analysis (the anchors' curves and the criterion's
// contributions, computed with AnalysisParts::curves; the refined minimum and the
// jackknife). Reads only.
LinkPicture FillLinkPicture(const RunState& state, const LinkAnalysis& analysis);

// Out: svg, the whole SVG file of the picture of the run.
void WriteLinkPicture(const RunState& state, const LinkAnalysis& analysis, std::string& svg);
