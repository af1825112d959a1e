// Standard errors of every equated score from the covariances of both tests'
// item estimates (the delta method): each equivalent as a function of every
// FROM and TO item parameter, directly and through the link's A and K.
#pragma once

#include <cstdint>
#include <vector>

#include "equating/equating.h"
#include "linking/anchor_covariance.h"
#include "linking/estimation_errors.h"

// One test's part: its covariance over every item (each parameter's pair the
// item's place in items; given false: the items taken as known without
// error) and, for each parameter of the link's anchor covariance, its row
// here (AnchorPart's rows).
struct EquatingCovariance {
    const AnchorCovariance* covariance = nullptr;
    std::vector<std::size_t> anchorRows;
};

// The SEs (Out: result.seTrueScore, result.seObservedScore, as the request
// asks, NaN for a score without an equivalent; result.errorsPresent) of the
// equating result of request for fromItems and toItems linked by (A, K), the
// link's derivatives linkJacobian (side 0 FROM, 1 TO, over the anchor
// covariances' parameters). For each parameter p of either test:
//   de/dp = dE/dp + dE/dA dA/dp + dE/dK dK/dp,
// dE/dA and dE/dK by central differences of the whole equating, dE/dp by
// central differences at p's item alone (its expected score at each
// crossing, its part of each score distribution); Var(e) = sum over the
// tests of g' Sigma g. Nothing when neither test has a covariance.
void EquatingStandardErrors(const EquatingRequest& request, const std::vector<MixedItem>& fromItems,
                            const std::vector<MixedItem>& toItems, double A, double K,
                            const LinkJacobian& linkJacobian, const EquatingCovariance& from,
                            const EquatingCovariance& to, EquatingResult& result);
