// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of a PostgreSQL store and their version.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace linkmill::services {

// Brings the database to the layout this program knows, creating the tables
// on first use, and refuses a layout newer than that. Instances that start at
// once take turns under an advisory lock, so none of them sees the tables
// half made or makes them twice. A store that has the layout is only read.
bool PreparePostgresSchema(PGconn* conn, std::string* error);

}  // namespace linkmill::services
