// The covariance of one test's item estimates over the parameters of its
// anchors, in the parameters the engine's items hold (a, each b, c, the nominal
// slopes and intercepts), and the delta method that carries it to each
// method's A and K.
#pragma once

#include <cstdint>
#include <vector>

#include "mixed/mixed_items.h"

// Which parameter of an item: its slope a, its location b[index] (a
// dichotomous item's b, a boundary or step), its lower asymptote c, or a
// nominal category's slope or intercept [index].
enum class ItemParameter : std::int32_t { Slope, Location, Asymptote, CategorySlope, CategoryIntercept };

struct AnchorParameter {
    std::int32_t pair = 0;   // the anchor pair whose item on this test it is
    ItemParameter which = ItemParameter::Slope;
    std::int32_t index = 0;  // of b, slopes or intercepts; 0 for a and c
};

// One test's covariance: given false for a test whose items are taken as
// known without error. matrix is row-major, parameters.size() squared; a
// parameter held fixed in the calibration is not among the parameters.
struct AnchorCovariance {
    bool given = false;
    std::vector<AnchorParameter> parameters;
    std::vector<double> matrix;
};

// The value in item of parameter (its pair is not looked at).
inline double& ParameterValue(MixedItem& item, const AnchorParameter& parameter) {
    switch (parameter.which) {
        case ItemParameter::Slope: return item.a;
        case ItemParameter::Location: return item.b[static_cast<std::size_t>(parameter.index)];
        case ItemParameter::Asymptote: return item.c;
        case ItemParameter::CategorySlope: return item.slopes[static_cast<std::size_t>(parameter.index)];
        case ItemParameter::CategoryIntercept: break;
    }
    return item.intercepts[static_cast<std::size_t>(parameter.index)];
}
