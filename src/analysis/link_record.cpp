// The names of the record's enumerations, given once for every writer.
#include "analysis/link_record.h"

const char* ItemModelKey(ItemModel model) {
    switch (model) {
        case ItemModel::OneParameter: return "1PL";
        case ItemModel::TwoParameter: return "2PL";
        case ItemModel::ThreeParameter: return "3PL";
        case ItemModel::Graded: return "GRM";
        case ItemModel::PartialCredit: return "PCM";
        case ItemModel::GeneralizedPartialCredit: return "GPCM";
        case ItemModel::Nominal: return "NRM";
    }
    return "";
}

const char* ItemModelWords(ItemModel model) {
    switch (model) {
        case ItemModel::OneParameter: return "dichotomous, one-parameter logistic";
        case ItemModel::TwoParameter: return "dichotomous, two-parameter logistic";
        case ItemModel::ThreeParameter: return "dichotomous, three-parameter logistic";
        case ItemModel::Graded: return "graded response model";
        case ItemModel::PartialCredit: return "partial credit model";
        case ItemModel::GeneralizedPartialCredit: return "generalized partial credit model";
        case ItemModel::Nominal: return "nominal response model";
    }
    return "";
}

const char* LinkMethodKey(LinkMethod method) {
    switch (method) {
        case LinkMethod::MeanMean: return "MM";
        case LinkMethod::MeanSigma: return "MS";
        case LinkMethod::Haebara: return "HB";
        case LinkMethod::StockingLord: return "SL";
    }
    return "";
}

const char* LinkMethodName(LinkMethod method) {
    switch (method) {
        case LinkMethod::MeanMean: return "mean/mean";
        case LinkMethod::MeanSigma: return "mean/sigma";
        case LinkMethod::Haebara: return "Haebara";
        case LinkMethod::StockingLord: return "Stocking-Lord";
    }
    return "";
}
