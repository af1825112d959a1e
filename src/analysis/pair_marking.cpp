#include "analysis/pair_marking.h"

#include <cmath>

PairMarking MarkPair(const std::vector<double>& values, std::size_t p, double centre) {
    const std::size_t n = values.size();
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != p) mean += values[i];
    }
    mean /= static_cast<double>(n - 1);
    double squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == p) continue;
        const double d = values[i] - mean;
        squares += d * d;
    }
    const double sd = std::sqrt(squares / static_cast<double>(n - 1));
    const double distance = std::fabs(values[p] - mean);
    PairMarking marking;
    marking.statistic = sd > 0.0 ? distance / sd : distance > 0.0 ? INFINITY : 0.0;
    marking.low = mean - MARKING_FACTOR * sd;
    marking.high = mean + MARKING_FACTOR * sd;
    marking.beyond = distance > MARKING_FACTOR * sd && distance > MARKING_FLOOR * (1.0 + std::fabs(centre));
    return marking;
}

double JackknifeStandardError(const std::vector<double>& values) {
    const double n = static_cast<double>(values.size());
    double mean = 0.0;
    for (double v : values) mean += v;
    mean /= n;
    double squares = 0.0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt((n - 1.0) / n * squares);
}

void MarkAnchorPairs(std::vector<AnchorPair>& pairs, bool ofA, double centre) {
    std::vector<double> changes;
    for (const AnchorPair& pair : pairs) changes.push_back(ofA ? pair.changeA : pair.changeK);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const PairMarking marking = MarkPair(changes, p, centre);
        AnchorPair& pair = pairs[p];
        (ofA ? pair.statisticA : pair.statisticK) = marking.statistic;
        (ofA ? pair.lowA : pair.lowK) = marking.low;
        (ofA ? pair.highA : pair.highK) = marking.high;
        pair.marked = pair.marked || marking.beyond;
    }
}
