// The names of the record's enumerations, given once for every writer.
#include "linking/link_record.h"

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

std::string ItemName(const AnchorItem& item) { return item.id.empty() ? std::to_string(item.item) : item.id; }
