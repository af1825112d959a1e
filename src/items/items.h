// Anchor items and item parameter input: anchor lists, category information, the
// item parameter files, the anchor checks, the nominal pairing and the starting
// values of A and K.
#pragma once

#include <cstdint>

#include "run/run_state.h"

// Slopes of the normal-ogive metric times this factor are slopes of the
// logistic metric.
constexpr float NORMAL_OGIVE_FACTOR = 1.702f;

// Bounds of one category's slope ratio and scaled intercept difference in the
// nominal model's starting values; they keep a TO slope of 0 or near 0 from
// dominating the means.
constexpr float NOMINAL_RATIO_BOUND = 7.0f;
constexpr float NOMINAL_DIFFERENCE_BOUND = 10.0f;

// The start used when the anchor items give no finite A or K (no locations, a
// TO mean slope of 0, a nominal 0/0): the identity transformation.
constexpr float FALLBACK_A = 1.0f;
constexpr float FALLBACK_K = 0.0f;

// The whole item input phase; leaves the starting values in coefficients (Out).
void LoadItemParameters(RunState& state, TransformCoefficients& coefficients);

// Asks for one test's anchor list (whichTest 1: the TO test, any other value: the
// FROM test), echoes it to the listing, marks isAnchor; entryCount (Out) is the
// number of entries.
void EnterAnchorList(RunState& state, std::int32_t& entryCount, std::int32_t whichTest);

// Category counts (and high-weight categories, graded) of every item of test.
void EnterCategoryInformation(RunState& state, std::int32_t test);

// Reads the item parameter file of test, already connected on its unit.
void ReadItemFile(RunState& state, std::int32_t test);

// Nominal model: the pairing dialogue, its checks and the list of pairs; returns
// the sum of the listed FROM anchors' category counts.
float PairAnchorItems(RunState& state);
