// Procedures shared by the steps of the item input phase and nobody else: the
// anchor count check, the anchor means and the starting values of A and K.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// Exit status of a run that the item input ends early without its results
// (unequal anchor lists, too many wrong pairing answers). It differs from the
// failure stop's status, so a script can tell the two apart.
constexpr std::int32_t EARLY_STOP_EXIT_STATUS = 2;

// Ends the run with EARLY_STOP_EXIT_STATUS when the two entry counts differ,
// after writing the record that reports them to the listing and to the standard
// error output; returns when they are equal.
void CheckAnchorCounts(RunState& state, std::int32_t toEntryCount, std::int32_t fromEntryCount);

// Means of one test's anchor parameters (dichotomous and graded models).
struct AnchorMeans {
    float meanSlope = 0.0f;
    float meanLocation = 0.0f;
};

// Over the anchor items of test, in increasing item order: meanSlope (Out) =
// slope sum / entryCount, meanLocation (Out) = sum of the locations of columns 1
// to m - 1 / sum of (m - 1).
void ComputeAnchorMeans(RunState& state, std::int32_t test, float entryCount, AnchorMeans& means);

// The last step of the item input: A and K from the anchor items (dichotomous
// and graded: from fromMeans and the TO means over the same entryCount; nominal:
// the bounded slope ratios and intercept differences of the paired items over
// categoryTotal), replaced by A = 1, K = 0 when either is not a finite number;
// stores them in coefficients (Out), sets pointDivisor and writes the INITIAL
// VALUE record to the listing.
void ComputeStartingValues(RunState& state, TransformCoefficients& coefficients, const AnchorMeans& fromMeans,
                           float entryCount, float categoryTotal);
