// The link file's [drift] table.
#pragma once

#include <string>
#include <toml++/toml.h>

#include "linking/link_record.h"

// The [drift] table of root (Out: request, the defaults where a key is not
// given: the Wald test when covariances, both tests' covariance files, are
// given, else the studentized test); a fault throws LinkFileError at its place
// in fileName.
void ReadDriftTable(const toml::table& root, const std::string& fileName, bool covariances, DriftRequest& request);
