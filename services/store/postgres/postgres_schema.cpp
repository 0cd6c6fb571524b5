// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_schema.h"

#include <cstdlib>
#include <iterator>
#include <limits>

#include "services/store/postgres/postgres_calls.h"
#include "text/ascii.h"

namespace linkmill::services {
namespace {

// Each layout is the step from the one before it; linkmill_schema holds how
// many steps a database has taken. A later layout adds a step, never edits one.
constexpr const char* kSteps[] = {
    // 1: the two tables. Keys compare as bytes ("C"), so an export is in the
    // order of an SQLite store's; links are GBK bytes, which no text column
    // of a UTF-8 database would take.
    "CREATE TABLE bdhd (hash text COLLATE \"C\" PRIMARY KEY, ed2k text NOT NULL);"
    "CREATE TABLE qvod (hash text COLLATE \"C\" PRIMARY KEY, link bytea NOT NULL)",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kSteps));

// The advisory lock the services take while they look at the layout: "LINKMILL" in ASCII.
constexpr const char* kLockLayout = "SELECT pg_advisory_xact_lock(5497010905508564044)";

bool ReadVersion(PGconn* conn, int* version, std::string* error) {
  PgResult table(PQexec(conn, "SELECT to_regclass('linkmill_schema') IS NOT NULL"));
  if (PQresultStatus(table.get()) != PGRES_TUPLES_OK) {
    *error = DescribePg(conn, "cannot read the store's layout");
    return false;
  }
  *version = 0;
  if (std::string_view(PQgetvalue(table.get(), 0, 0)) != "t") return true;
  PgResult read(PQexec(conn, "SELECT max(version) FROM linkmill_schema"));
  if (PQresultStatus(read.get()) != PGRES_TUPLES_OK) {
    *error = DescribePg(conn, "cannot read the store's layout");
    return false;
  }
  // An empty table (NULL) is layout 0.
  *version =
      BoundedNumber(PQgetvalue(read.get(), 0, 0), 0, std::numeric_limits<int>::max()).value_or(0);
  return true;
}

bool Upgrade(PGconn* conn, int from, std::string* error) {
  if (from == 0 && !RunPg(conn,
                          "CREATE TABLE linkmill_schema (version integer NOT NULL);"
                          "INSERT INTO linkmill_schema VALUES (0)",
                          error)) {
    return false;
  }
  for (int step = from; step < kSchemaVersion; ++step) {
    if (!RunPg(conn, kSteps[step], error)) return false;
  }
  const std::string set = "UPDATE linkmill_schema SET version = " + std::to_string(kSchemaVersion);
  return RunPg(conn, set.c_str(), error);
}

}  // namespace

bool PreparePostgresSchema(PGconn* conn, std::string* error) {
  int version = 0;
  bool ok = RunPg(conn, "BEGIN", error) && RunPg(conn, kLockLayout, error) &&
            ReadVersion(conn, &version, error);
  if (ok && version > kSchemaVersion) {
    *error = "the store has layout version " + std::to_string(version) + ", this program knows " +
             std::to_string(kSchemaVersion);
    ok = false;
  }
  if (ok && version < kSchemaVersion) ok = Upgrade(conn, version, error);
  ok = ok && RunPg(conn, "COMMIT", error);
  if (!ok) PgResult(PQexec(conn, "ROLLBACK"));
  return ok;
}

}  // namespace linkmill::services
