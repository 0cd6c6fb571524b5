// SPDX-License-Identifier: GPL-3.0-or-later
// The few libpq calls the PostgreSQL store makes, each reporting what went wrong.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace linkmill::services {

struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ResultClear>;

// what, and the connection's last message on one line (libpq's run over several).
std::string DescribePg(PGconn* conn, const std::string& what);

// Runs one command; false, with the reason in *error, unless it succeeded.
bool RunPg(PGconn* conn, const char* sql, std::string* error);

// Takes the results that follow a command until the last; false, with the
// reason in *error, when one of them is a failure.
bool DrainPg(PGconn* conn, std::string* error);

}  // namespace linkmill::services
