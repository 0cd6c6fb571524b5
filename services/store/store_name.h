// SPDX-License-Identifier: GPL-3.0-or-later
// What names a store: a file path for SQLite, a URI for PostgreSQL.
#pragma once

#include <string>
#include <string_view>

namespace linkmill::services {

// Whether db is a PostgreSQL connection URI ("postgresql://" or "postgres://").
bool IsPostgresUri(std::string_view db);

// db as messages and logs show it: a URI's password, in its user part or as
// a parameter, is replaced by "***".
std::string ShownStoreName(std::string_view db);

}  // namespace linkmill::services
