// SPDX-License-Identifier: GPL-3.0-or-later
// What names a store: a file path for SQLite, a URI for PostgreSQL.
#pragma once

#include <string>
#include <string_view>

namespace linkmill::services {

// Whether db is a PostgreSQL connection URI ("postgresql://" or "postgres://").
bool IsPostgresUri(std::string_view db);

// db as messages and logs show it. A file is shown as it is. A URI is shown
// as the connection options libpq reads from it, in libpq's key=value form
// ("host=db.example.net port=5432 user=linkmill dbname=linkmill"), leaving out
// every option libpq counts as a secret (password, sslpassword): the text of
// a URI is never shown, since only libpq knows where its password ends.
std::string ShownStoreName(std::string_view db);

}  // namespace linkmill::services
