// Each anchor pair's influence on a link, from the jackknife's leave-one-out
// estimates: one rule for the dialogue's analysis and the link command's. It
// measures how much a pair moves the link, not whether it drifted (that is
// the drift test's, linking/drift_test.h), and marks nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "linking/link_record.h"

// The mean of values without value p (Out: mean) and the sum of the others'
// squared differences from it (Out: squares); values has at least two.
void MomentsWithout(const std::vector<double>& values, std::size_t p, double& mean, double& squares);

// Pair p's value among values (one per pair, n of them) against the others':
// |v_p - mean(-p)| / sd(-p), with sd(-p) = sqrt(sum over i != p of
// (v_i - mean(-p))^2 / (n - 1)); infinite where the others agree exactly and
// v_p does not, 0 where all agree.
double PairInfluence(const std::vector<double>& values, std::size_t p);

// The jackknife's standard error of the leave-one-out values (one per pair, n
// of them): sqrt((n - 1)/n * sum_p (v_p - mean)^2).
double JackknifeStandardError(const std::vector<double>& values);

// Each pair's statistic (Out: statisticA when ofA, else statisticK) from its
// change in A or K against the others' (PairInfluence).
void InfluenceOfAnchorPairs(std::vector<AnchorPair>& pairs, bool ofA);
