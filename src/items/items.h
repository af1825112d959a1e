// Anchor items and item parameter input: anchor lists, category information, the
// item parameter files, the anchor checks, the nominal pairing and the starting
// values of A and K.
#pragma once

#include <cstdint>

#include "run/run_state.h"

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
