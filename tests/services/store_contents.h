// SPDX-License-Identifier: GPL-3.0-or-later
// Filling a store and reading it back whole, for tests.
#pragma once

#include <string>
#include <vector>

#include "services/store/store.h"

namespace linkmill::services::testing {

// Imports mappings in one transaction; false, with the reason in *error.
bool ImportAll(Store& store, const std::vector<Mapping>& mappings, std::string* error);

// Every mapping in export order; false, with the reason in *error.
bool ExportAll(Store& store, std::vector<Mapping>* mappings, std::string* error);

}  // namespace linkmill::services::testing
