// The marking of anchor pairs that move a link more than the others do: one
// rule for the dialogue's analysis and the link command's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/link_record.h"

// A pair is marked when its change lies more than MARKING_FACTOR standard
// deviations of the other pairs' changes from their mean, with at least
// MARKING_MINIMUM_PAIRS pairs; a change within MARKING_FLOOR (relative) of the
// others' mean is never marked.
constexpr double MARKING_FACTOR = 3.0;
constexpr std::int32_t MARKING_MINIMUM_PAIRS = 4;
constexpr double MARKING_FLOOR = 1e-9;

// Pair p's value among values (one per pair, n of them) against the others':
// the statistic |v_p - mean(-p)| / sd(-p), with sd(-p) = sqrt(sum over i != p
// of (v_i - mean(-p))^2 / (n - 1)); the limits mean(-p) -+ MARKING_FACTOR sd(-p)
// in which an unmarked value lies; and whether it lies beyond them by more
// than the floor relative to centre (the estimate with every pair).
struct PairMarking {
    double statistic = 0.0;
    double low = 0.0;
    double high = 0.0;
    bool beyond = false;
};

PairMarking MarkPair(const std::vector<double>& values, std::size_t p, double centre);

// The jackknife's standard error of the leave-one-out values (one per pair, n
// of them): sqrt((n - 1)/n * sum_p (v_p - mean)^2).
double JackknifeStandardError(const std::vector<double>& values);

// Marks (Out: the pairs' statistics, limits and marks) from each pair's change
// in A (ofA) or K against the others' (MarkPair), centre the estimate with
// every pair.
void MarkAnchorPairs(std::vector<AnchorPair>& pairs, bool ofA, double centre);
