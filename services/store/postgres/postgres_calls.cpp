// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_calls.h"

namespace linkmill::services {
namespace {

// PGRES_COMMAND_OK answers a command without rows and PGRES_TUPLES_OK a query; every other status
// counts as a failure.
bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

std::string DescribePg(PGconn* conn, const std::string& what) {
  std::string message = conn ? PQerrorMessage(conn) : "out of memory";
  std::string line;
  bool space = false;
  // Each run of whitespace becomes one space, and leading and trailing runs are dropped: "ERROR:
  // x\n  DETAIL: y\n" becomes "ERROR: x DETAIL: y".
  for (const char c : message) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      space = !line.empty();
    } else {
      if (space) line += ' ';
      line += c;
      space = false;
    }
  }
  return what + ": " + (line.empty() ? "no reason given" : line);
}

bool RunPg(PGconn* conn, const char* sql, std::string* error) {
  PgResult result(PQexec(conn, sql));
  if (Succeeded(result.get())) return true;
  *error = DescribePg(conn, "the store refused a command");
  return false;
}

bool DrainPg(PGconn* conn, std::string* error) {
  bool ok = true;
  // Reading goes on until PQgetResult gives null, even after a failure, so every result is cleared
  // and the connection is ready for its next command; only the first failure's reason is kept.
  while (PgResult result{PQgetResult(conn)}) {
    if (ok && !Succeeded(result.get())) {
      *error = DescribePg(conn, "the store refused a command");
      ok = false;
    }
  }
  return ok;
}

}  // namespace linkmill::services
