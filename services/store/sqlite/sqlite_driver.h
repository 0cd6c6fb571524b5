// SPDX-License-Identifier: GPL-3.0-or-later
// A store in one SQLite file, the embedded default.
#pragma once

#include <memory>
#include <string>

#include "services/store/store_driver.h"

namespace linkmill::services {

// Opens the store at path, creating the file and its tables when missing; its
// first connection goes to *first. Null, with the reason in *error, when it
// cannot.
std::unique_ptr<StoreDriver> OpenSqliteFile(const std::string& path,
                                            std::unique_ptr<StoreConnection>* first,
                                            std::string* error);

}  // namespace linkmill::services
