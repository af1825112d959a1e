// The reader of a link file's [equate] table (toml++), and the check of the
// tests that an equating needs.
#pragma once

#include <cstdint>
#include <string>
#include <toml++/toml.h>

#include "equating/equating.h"

// The request of the link file's [equate] table; linkFile is the link file's
// path, against whose directory weights files are taken. Builds the normal and
// quadrature points and reads every weights file. Defaults: both equatings,
// w1 = 0.5, each population normal on 41 points over [-4, 4] with mean 0 and
// sd 1. Throws LinkFileError (line and column of the offending key or value) for
// an unknown key (naming the allowed keys and the nearest), a value of the wrong
// type or outside its range, a key that the population's kind does not use, an
// [equate] that asks for neither equating, weights that are negative, not
// finite or sum to 0; LinkInputError for a weights file that cannot be read.
EquatingRequest ReadEquatingRequest(const toml::table& equate, const std::string& linkFile);

// Refuses (LinkFileError at the [equate] table) an equating of a test whose
// table holds no item beyond its anchors: the equating converts whole-test
// scores, and a table of anchors alone would convert the anchor scores.
void CheckEquatingTests(const EquatingRequest& request, std::int32_t fromItems, std::int32_t fromAnchors,
                        std::int32_t toItems, std::int32_t toAnchors);
