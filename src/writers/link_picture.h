// The picture of a link: the analysis record turned into the SVG file of the
// link.
#pragma once

#include <string>

#include "linking/link_record.h"
#include "writers/svg_picture.h"

// What the picture shows, taken from the record alone (its curves computed
// with AnalyseLink's withCurves).
LinkPicture FillLinkPicture(const LinkAnalysis& analysis);

// The whole SVG file of the picture of the link.
std::string LinkPictureSvg(const LinkAnalysis& analysis);
