// The names of the record's enumerations and items, given once for the
// summary and every writer.
#include "linking/link_record.h"

#include <cstdio>

// Turns the record's methods, items, anchors and numbers into text, each function working from its
// argument alone, so calls need no order.
const char* LinkMethodKey(LinkMethod method) {
    switch (method) {
        case LinkMethod::MeanMean: return "MM";
        case LinkMethod::MeanSigma: return "MS";
        case LinkMethod::Haebara: return "HB";
        case LinkMethod::StockingLord: return "SL";
    }
    // Reached only by a value outside the four enumerators.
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

std::string DriftAnchorName(const DriftAnchor& anchor) {
    return anchor.from == anchor.to ? anchor.from : anchor.from + " (TO " + anchor.to + ")";
}

std::string DriftNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The test for the first name precedes that for the last, so a lone name gets no " and ".
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

std::string ShortDecimal(double value) {
    // Twelve digits with sign, point and an exponent such as e-308 take 19 characters plus the
    // NUL, so nothing is cut off.
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}
