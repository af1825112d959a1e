// What the link command hands to the analysis record and its writers: the
// link's anchors described by their model keys, its setting and the engine's
// findings. Nothing here names the item records of either side, so both the
// link command and the record's filler can include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "equating/equating_result.h"
#include "mixed/mixed_link_result.h"

// One anchor item as the report shows it: parameters as its table gives them,
// with the item's scaling constant D.
struct RecordAnchor {
    std::int32_t row = 0;        // 1-based row of its table
    std::string id;
    std::string modelKey;        // "1PL", "2PL", "3PL", "GRM", "GPCM", "PCM", "NRM"
    std::int32_t categoryCount = 0;
    double a = MIXED_NOT_A_NUMBER;
    double D = MIXED_NOT_A_NUMBER;
    std::vector<double> b;
    double c = MIXED_NOT_A_NUMBER;
    std::vector<double> slopes;
    std::vector<double> intercepts;
};

struct LinkRecordInput {
    std::string title;
    std::vector<RecordAnchor> from;   // pair p: from[p] with to[p]
    std::vector<RecordAnchor> to;
    bool symmetric = false;
    bool fixA = false;
    LinkGrid toGrid;
    LinkGrid fromGrid;                // a symmetric link's FROM scale
    std::string toWeights;            // each scale's points and weights in words
    std::string fromWeights;
    bool nominalAnchors = false;
    std::vector<std::string> excludedIds;           // the anchors the link file excludes
    std::vector<std::string> excludedReasons;       // why, as given
    std::vector<std::string> fromModelsFromCells;   // "id model" of items whose cells decided the model
    std::vector<std::string> toModelsFromCells;
    MixedLinkResult result;
    // The anchors' expected scores on the TO scale for the picture.
    std::vector<double> curveTheta, curveTo, curveFromBefore, curveFromAfter;
    // The equating after the link, when the link file asks for one.
    bool equatingPresent = false;
    EquatingResult equating;
};

// The text report, the JSON report and the picture of a link, through the
// analysis record's writers.
std::string LinkRecordText(const LinkRecordInput& input);
std::string LinkRecordJson(const LinkRecordInput& input);
std::string LinkRecordSvg(const LinkRecordInput& input);
