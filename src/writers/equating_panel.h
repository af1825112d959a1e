// The picture's panel of an equating after the link: an SVG fragment drawn in a
// box that the picture's layout gives it.
#pragma once

#include <cstdint>
#include <string>

#include "equating/equating_result.h"
#include "writers/svg_picture.h"

// The panel as an SVG fragment (a <g> element) in box, captioned with its
// number (none when 0): both conversions against the identity line, and below
// them each equivalent minus the score; drawn with the picture's own elements.
std::string EquatingSvgPanel(const EquatingResult& result, const PlotBox& box, std::int32_t panelNumber);

// The panel's sentence for the picture's description.
std::string EquatingSvgDescription(const EquatingResult& result, std::int32_t panelNumber);
