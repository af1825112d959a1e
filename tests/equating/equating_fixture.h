// Items of small mixed-format tests for the equating tests.
#pragma once

#include <vector>

#include "models/mixed_items.h"

namespace equatingtest {

inline MixedItem Dichotomous(ItemModel model, double D, double a, double b, double c = 0.0) {
    MixedItem item;
    item.model = model;
    item.D = D;
    item.a = a;
    item.b = {b};
    item.c = c;
    return item;
}

// GRM boundaries, or GPCM and PCM steps.
inline MixedItem Polytomous(ItemModel model, double D, double a, std::vector<double> b) {
    MixedItem item;
    item.model = model;
    item.D = D;
    item.a = a;
    item.b = std::move(b);
    return item;
}

inline MixedItem Nominal(std::vector<double> slopes, std::vector<double> intercepts) {
    MixedItem item;
    item.model = ItemModel::NRM;
    item.slopes = std::move(slopes);
    item.intercepts = std::move(intercepts);
    return item;
}

// One item of every model; the nominal slopes increase with the category, so
// that the test's characteristic curve rises. Maximum score 1 + 1 + 1 + 3 + 2 + 3 + 3 = 14.
inline std::vector<MixedItem> EveryModelTest() {
    return {
        Dichotomous(ItemModel::ThreePL, 1.7, 1.1, -0.5, 0.2),
        Dichotomous(ItemModel::TwoPL, 1.0, 0.8, 0.3),
        Dichotomous(ItemModel::OnePL, 1.7, 1.0, -1.2),
        Polytomous(ItemModel::GRM, 1.7, 1.3, {-1.0, 0.2, 1.1}),
        Polytomous(ItemModel::GPCM, 1.7, 0.9, {-0.6, 0.4}),
        Polytomous(ItemModel::PCM, 1.0, 1.0, {0.5, -0.3, 1.0}),
        Nominal({-1.0, 0.0, 0.7, 1.2}, {0.0, 0.5, 0.2, -0.4}),
    };
}

}  // namespace equatingtest
