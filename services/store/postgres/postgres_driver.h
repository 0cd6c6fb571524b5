// SPDX-License-Identifier: GPL-3.0-or-later
// A store in a PostgreSQL database, which any number of instances share.
// Connections are made by libpq from a URI in its own syntax, so host, port,
// sslmode, password files and the PG* environment variables work as in any
// PostgreSQL client.
#pragma once

#include <memory>
#include <string>

#include "services/store/store_driver.h"

namespace linkmill::services {

// The primary at uri, its tables created or checked; its first connection
// goes to *first. Null, with the reason in *error, when it cannot be reached
// or has a layout this program does not know.
std::unique_ptr<StoreDriver> OpenPostgresPrimary(const std::string& uri,
                                                 std::unique_ptr<StoreConnection>* first,
                                                 std::string* error);

// A read replica at uri, for lookups only; connected when first asked.
std::unique_ptr<StoreDriver> PostgresReplica(const std::string& uri);

}  // namespace linkmill::services
