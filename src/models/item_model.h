// The response models an item may have, with one key and one name in words
// for each.
#pragma once

#include <cstdint>

enum class ItemModel : std::int32_t {
    OnePL,    // dichotomous, b (slope 1, or a common slope)
    TwoPL,    // dichotomous, a and b
    ThreePL,  // dichotomous, a, b and c
    GRM,      // graded: a and the ordered category boundaries b1 .. b(m-1)
    GPCM,     // generalized partial credit: a and the steps
    PCM,      // partial credit: the steps b1 .. b(m-1), slope 1 (or a common slope)
    NRM,      // nominal: category slopes a1 .. am and intercepts c1 .. cm
};
constexpr ItemModel ITEM_MODELS[] = {ItemModel::OnePL, ItemModel::TwoPL, ItemModel::ThreePL, ItemModel::GRM,
                                     ItemModel::GPCM,  ItemModel::PCM,   ItemModel::NRM};

// A short key for programs and tables: "1PL", "2PL", "3PL", "GRM", "GPCM",
// "PCM", "NRM".
const char* ItemModelKey(ItemModel model);
// The model in words, e.g. "graded response model".
const char* ItemModelWords(ItemModel model);
