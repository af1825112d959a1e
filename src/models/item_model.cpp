// The keys and names of the item models.
#include "models/item_model.h"

// Two switches turn a model into a string literal, so the returned pointers stay valid for the
// whole run and must not be freed; a new enumerator needs a case in both.
const char* ItemModelKey(ItemModel model) {
    switch (model) {
        case ItemModel::OnePL: return "1PL";
        case ItemModel::TwoPL: return "2PL";
        case ItemModel::ThreePL: return "3PL";
        case ItemModel::GRM: return "GRM";
        case ItemModel::GPCM: return "GPCM";
        case ItemModel::PCM: return "PCM";
        case ItemModel::NRM: return "NRM";
    }
    // Reached only by a value without a case, such as 7 cast to ItemModel (NRM is 6): the result
    // is empty, not null.
    return "";
}

const char* ItemModelWords(ItemModel model) {
    // Without a default label, a compiler that checks enum switches can report a model left out
    // here.
    switch (model) {
        case ItemModel::OnePL: return "dichotomous, one-parameter logistic";
        case ItemModel::TwoPL: return "dichotomous, two-parameter logistic";
        case ItemModel::ThreePL: return "dichotomous, three-parameter logistic";
        case ItemModel::GRM: return "graded response model";
        case ItemModel::GPCM: return "generalized partial credit model";
        case ItemModel::PCM: return "partial credit model";
        case ItemModel::NRM: return "nominal response model";
    }
    return "";
}
