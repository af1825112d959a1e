#include "linking/pair_marking.h"

#include <cmath>

void MomentsWithout(const std::vector<double>& values, std::size_t p, double& mean, double& squares) {
    const std::size_t n = values.size();
    mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != p) mean += values[i];
    }
    mean /= static_cast<double>(n - 1);
    squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == p) continue;
        const double d = values[i] - mean;
        squares += d * d;
    }
}

double PairInfluence(const std::vector<double>& values, std::size_t p) {
    const std::size_t n = values.size();
    double mean = 0.0, squares = 0.0;
    MomentsWithout(values, p, mean, squares);
    const double sd = std::sqrt(squares / static_cast<double>(n - 1));
    const double distance = std::fabs(values[p] - mean);
    return sd > 0.0 ? distance / sd : distance > 0.0 ? INFINITY : 0.0;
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

void InfluenceOfAnchorPairs(std::vector<AnchorPair>& pairs, bool ofA) {
    std::vector<double> changes;
    for (const AnchorPair& pair : pairs) changes.push_back(ofA ? pair.changeA : pair.changeK);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        (ofA ? pairs[p].statisticA : pairs[p].statisticK) = PairInfluence(changes, p);
    }
}
