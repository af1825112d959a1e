// The covariance of one test's item estimates over the parameters of its
// anchors, in the parameters the engine's items hold (a, each b, c, the nominal
// slopes and intercepts), and the delta method that carries it to each
// method's A and K.
#pragma once

#include <cstdint>
#include <vector>

#include "models/mixed_items.h"

// Which parameter of an item: its slope a, its location b[index] (a
// dichotomous item's b, a boundary or step), its lower asymptote c, or a
// nominal category's slope or intercept [index].
enum class ItemParameter : std::int32_t { Slope, Location, Asymptote, CategorySlope, CategoryIntercept };

struct AnchorParameter {
    std::int32_t pair = 0;   // the item: its anchor pair in a link problem, its place in its test for a whole test
    ItemParameter which = ItemParameter::Slope;
    std::int32_t index = 0;  // of b, slopes or intercepts; 0 for a and c
};

// One test's covariance, over its anchors' parameters or over every item's:
// given false for a test whose items are taken as known without error. matrix
// is row-major, parameters.size() squared; a parameter held fixed in the
// calibration is not among the parameters.
struct AnchorCovariance {
    bool given = false;
    std::vector<AnchorParameter> parameters;
    std::vector<double> matrix;
};

// The value in item (a MixedItem, or an ItemOf any number type) of parameter
// (its pair is not looked at).
template <class Item>
auto& ParameterValue(Item& item, const AnchorParameter& parameter) {
    switch (parameter.which) {
        case ItemParameter::Slope: return item.a;
        case ItemParameter::Location: return item.b[static_cast<std::size_t>(parameter.index)];
        case ItemParameter::Asymptote: return item.c;
        case ItemParameter::CategorySlope: return item.slopes[static_cast<std::size_t>(parameter.index)];
        case ItemParameter::CategoryIntercept: break;
    }
    return item.intercepts[static_cast<std::size_t>(parameter.index)];
}

// The part of a whole test's covariance (test, each parameter's pair the
// item's place in the test) over its anchors (Out: anchors, each parameter's
// pair the anchor pair whose item, anchorIndex[pair], it belongs to; rows: each
// of its parameters' row in test), in the order of the pairs.
inline void AnchorPart(const AnchorCovariance& test, const std::vector<std::int32_t>& anchorIndex,
                       AnchorCovariance& anchors, std::vector<std::size_t>& rows) {
    anchors = AnchorCovariance{};
    rows.clear();
    anchors.given = test.given;
    for (std::size_t p = 0; p < anchorIndex.size(); ++p) {
        for (std::size_t r = 0; r < test.parameters.size(); ++r) {
            if (test.parameters[r].pair != anchorIndex[p]) continue;
            AnchorParameter parameter = test.parameters[r];
            parameter.pair = static_cast<std::int32_t>(p);
            anchors.parameters.push_back(parameter);
            rows.push_back(r);
        }
    }
    const std::size_t n = test.parameters.size();
    anchors.matrix.reserve(rows.size() * rows.size());
    for (std::size_t i : rows) {
        for (std::size_t j : rows) anchors.matrix.push_back(test.matrix[i * n + j]);
    }
}
