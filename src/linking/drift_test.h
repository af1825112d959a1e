// The test of each anchor for drift after a link: the studentized test of
// each anchor's differences against the other anchors' (when the items'
// covariances are not known), with Holm's step-down rule over every p-value
// at the family-wise rate alpha. It takes the anchors as the record holds
// them and the link's A and K, so that every way in tests the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "linking/link_record.h"

// One anchor pair to test: its items by id (or number) and as the criterion
// used them (logistic metric). usable is false where a parameter cannot be
// right (the pair's flags), and whyNot says so.
struct DriftInput {
    std::string from;
    std::string to;
    AnchorItem fromItem;
    AnchorItem toItem;
    bool usable = true;
    std::string whyNot;
};

// The pairs of a record as the drift test takes them: every pair paired with
// a TO item, named by their ids or by item number, its slopes in the
// logistic metric (a link file's a times its D).
std::vector<DriftInput> DriftInputsOf(const LinkAnalysis& analysis);

// The FROM item carried onto the TO scale by theta* = A theta + K:
// a* = a / A, each b A b + K, c unchanged; nominal a*_h = a_h / A,
// c*_h = c_h - a_h K / A.
ItemParameters CarriedParameters(const AnchorItem& item, double A, double K);

// The test of every input after the link (A, K), under request (its test
// studentized), as round (Out: anchors, tests, flagged; A and K set).
// Studentized: for each anchor with a location, d of the location and, where
// its model has a free slope, of log a; for each of the two, over the n
// anchors that have it, t_p = (d_p - mean of the others' d) / (their SD *
// sqrt(1 + 1/(n - 1))) with n - 2 degrees of freedom, two-sided. A value
// with fewer than three anchors is not tested.
void TestDrift(const std::vector<DriftInput>& inputs, double A, double K, const DriftRequest& request,
               DriftRound& round);

// An anchor of a round before its test: names, model, TO parameters, the FROM
// parameters carried by (A, K) and their differences.
DriftAnchor CarriedAnchor(const DriftInput& input, double A, double K);

// The Wald test's statistics of a round whose anchors are the link's pairs in
// order (Out: each anchor's waldParameters, waldStatistic, waldDf, waldP and
// whyNot where its covariance is singular), computed by the engine that holds
// the covariances of the item estimates.
using WaldStatistics = std::function<void(DriftRound& round)>;

// Holm's rule over the Wald p-values of round's anchors at alpha (Out: each
// anchor's waldPAdjusted and flag, the round's tests and flagged).
void FlagByHolm(DriftRound& round, double alpha);

// t_p of value p among values, as TestDrift defines it (n >= 3), the others'
// SD taken as at least 1e-9: differences at the rounding level of the
// parameters give a t near 0, never an infinite one.
double StudentizedStatistic(const std::vector<double>& values, std::size_t p);

// Holm's step-down adjustment of m p-values: with p(1) <= ... <= p(m), the
// adjusted p(i) = max over j <= i of min(1, (m - j + 1) p(j)). A p-value
// that is not a number stays one and takes no part.
std::vector<double> HolmAdjusted(const std::vector<double>& p);

// The summary's warnings of a drift result (Out: appended to warnings): the
// anchors flagged in its last round, and a purification that stopped at
// minAnchors with anchors still flagged.
void WarnOfDrift(const DriftResult& drift, std::vector<SummaryWarning>& warnings);

// The drift test of a record after its link (Out: record.drift): under
// request after the refined minimum of the criterion that carries the
// result, one round after the earlier rounds of a purification (their
// anchors dropped before this link). With purify, a round that flags anchors
// whose dropping would leave fewer than minAnchors stops the purification
// there (stoppedAtMinimum).
// The Wald test (request.test Wald) takes its statistics from wald.
void TestRecordDrift(LinkAnalysis& record, const DriftRequest& request, const std::vector<DriftRound>& earlier,
                     const WaldStatistics* wald = nullptr);
