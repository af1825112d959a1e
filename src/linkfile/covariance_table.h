// The covariance file of one test's item estimates: a square CSV, the
// parameters named ITEM.PARAM in its header and, in the same order, in its
// first column (R's write.csv of a matrix with dimnames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linkfile/link_file.h"
#include "linking/anchor_covariance.h"

// Reads the covariance file fileName of the test whose items are table (Out:
// covariance, each parameter's pair its item's place in the table, in the
// order of the items and of their parameters). Every name must be a parameter
// of an item of the table; every estimated parameter of each anchor (the
// items at anchorIndex), or of every item for an equating, must be named, save
// those held fixed in a calibration (a lower asymptote of 0, a nominal slope
// or intercept of 0, the common slope of a 1PL or PCM item). A matrix that is not square, not symmetric (beyond
// COVARIANCE_SYMMETRY sqrt(S_ii S_jj)), with a negative variance or not
// positive semi-definite throws LinkFileError at its cell; a file that cannot
// be opened LinkInputError.
void ReadCovarianceTable(const std::string& fileName, const ItemTable& table,
                         const std::vector<std::int32_t>& anchorIndex, bool everyItem, AnchorCovariance& covariance);

// |S_ij - S_ji| above this times sqrt(S_ii S_jj) is not symmetric: a
// calibration program's matrix is symmetric to rounding.
constexpr double COVARIANCE_SYMMETRY = 1e-12;
// An eigenvalue below -COVARIANCE_DEFINITENESS times the largest |eigenvalue|
// (times the order of the matrix) is negative beyond the eigenvalues'
// rounding.
constexpr double COVARIANCE_DEFINITENESS = 1e-12;
