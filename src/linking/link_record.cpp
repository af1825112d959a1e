// The names of the record's enumerations, given once for every writer.
#include "linking/link_record.h"

const char* AnchorModelKey(AnchorModel model) {
    switch (model) {
        case AnchorModel::OneParameter: return "1PL";
        case AnchorModel::TwoParameter: return "2PL";
        case AnchorModel::ThreeParameter: return "3PL";
        case AnchorModel::Graded: return "GRM";
        case AnchorModel::PartialCredit: return "PCM";
        case AnchorModel::GeneralizedPartialCredit: return "GPCM";
        case AnchorModel::Nominal: return "NRM";
    }
    return "";
}

const char* AnchorModelWords(AnchorModel model) {
    switch (model) {
        case AnchorModel::OneParameter: return "dichotomous, one-parameter logistic";
        case AnchorModel::TwoParameter: return "dichotomous, two-parameter logistic";
        case AnchorModel::ThreeParameter: return "dichotomous, three-parameter logistic";
        case AnchorModel::Graded: return "graded response model";
        case AnchorModel::PartialCredit: return "partial credit model";
        case AnchorModel::GeneralizedPartialCredit: return "generalized partial credit model";
        case AnchorModel::Nominal: return "nominal response model";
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
