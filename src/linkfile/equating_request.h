// The reader of a link file's [equate] table (toml++).
#pragma once

#include <cstdint>
#include <string>
#include <toml++/toml.h>

#include "equating/equating.h"

// The request of the link file's [equate] table; linkFile is the link file's
// path, against whose directory weights files are taken. Builds the normal and
// quadrature points and reads every weights file. Defaults: both equatings of
// FROM scores as TO scores, w1 = 0.5, each population normal on 41 points over
// [-4, 4] with mean 0 and sd 1. Throws LinkFileError (line and column of the offending key or value) for
// an unknown key (naming the allowed keys and the nearest), a value of the wrong
// type or outside its range, a key that the population's kind does not use, an
// [equate] that asks for neither equating, weights that are negative, not
// finite or sum to 0; LinkInputError for a weights file that cannot be read.
EquatingRequest ReadEquatingRequest(const toml::table& equate, const std::string& linkFile);

// Refuses (LinkFileError at the FROM population's place) an observed-score
// equating whose FROM population has a point that theta* = A theta + K carries
// to a number that is not finite.
void CheckCarriedPopulation(const EquatingRequest& request, double A, double K);
