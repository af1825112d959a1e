// The picture's panel of the drift test: the anchors' locations on the TO
// scale against their FROM locations carried onto it, an SVG fragment drawn in
// a box that the picture's layout gives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linking/link_record.h"
#include "writers/svg_picture.h"

constexpr double DRIFT_PANEL_HEIGHT = 470.0;

// One location of an anchor: b, or one of its boundaries or steps.
struct DriftPoint {
    double carried = 0.0;        // the FROM location carried onto the TO scale
    double to = 0.0;             // the TO location
    bool flagged = false;
    bool dropped = false;        // dropped by purification after its round
    std::string label;           // the id, on the anchor's last location when flagged or dropped
};

// Every location of the last round's anchors, and of the anchors that
// purification dropped as their round tested them.
std::vector<DriftPoint> DriftPoints(const DriftResult& drift);

// The panel (a <g> element) in box, captioned with its number: the points
// against the identity line, flagged anchors in vermillion with their ids,
// dropped ones in grey; with no point, why.
std::string DriftSvgPanel(const DriftResult& drift, const PlotBox& box, std::int32_t panelNumber);

// The panel's sentence for the picture's description.
std::string DriftSvgDescription(const DriftResult& drift, std::int32_t panelNumber);
