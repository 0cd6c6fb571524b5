// SPDX-License-Identifier: GPL-3.0-or-later
// A store in a PostgreSQL database, which any number of instances share.
// Connections are made by libpq from a URI in its own syntax, so host, port,
// sslmode, password files and the PG* environment variables work as in any
// PostgreSQL client.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "services/store/store_driver.h"

namespace linkmill::services {

// A connect, and each lookup, waits at most timeout for the server: past it
// the connection is closed and the lookup fails as timed out. Imports and
// exports wait as long as their statements run.

// The primary at uri, its tables created or checked; its first connection
// goes to *first. Null, with the reason in *error, when it cannot be reached
// or has a layout this program does not know.
std::unique_ptr<StoreDriver> OpenPostgresPrimary(const std::string& uri,
                                                 std::chrono::milliseconds timeout,
                                                 std::unique_ptr<StoreConnection>* first,
                                                 std::string* error);

// A database at uri for lookups only, a read replica or a primary that could
// not be reached yet; connected when first asked.
std::unique_ptr<StoreDriver> PostgresLookups(const std::string& uri,
                                             std::chrono::milliseconds timeout);

}  // namespace linkmill::services
