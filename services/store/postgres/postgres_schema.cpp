// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_schema.h"

#include <limits>
#include <string_view>

#include "services/store/postgres/postgres_calls.h"
#include "text/ascii.h"

namespace linkmill::services {
namespace {

// The advisory lock the services take while they look at the layout: "LINKMILL" in ASCII.
constexpr const char* kLockLayout = "SELECT pg_advisory_xact_lock(5497010905508564044)";

// The schema version, which the database keeps in the table linkmill_schema;
// *recorded tells whether that table is there.
bool ReadVersion(PGconn* conn, int* version, bool* recorded, std::string* error) {
  PgResult table(PQexec(conn, "SELECT to_regclass('linkmill_schema') IS NOT NULL"));
  if (PQresultStatus(table.get()) != PGRES_TUPLES_OK) {
    *error = DescribePg(conn, "cannot read the store's layout");
    return false;
  }
  *version = 0;
  *recorded = std::string_view(PQgetvalue(table.get(), 0, 0)) == "t";
  if (!*recorded) return true;
  PgResult read(PQexec(conn, "SELECT max(version) FROM linkmill_schema"));
  if (PQresultStatus(read.get()) != PGRES_TUPLES_OK) {
    *error = DescribePg(conn, "cannot read the store's layout");
    return false;
  }
  // An empty table (NULL) is version 0.
  *version =
      BoundedNumber(PQgetvalue(read.get(), 0, 0), 0, std::numeric_limits<int>::max()).value_or(0);
  return true;
}

}  // namespace

bool PreparePostgresSchema(PGconn* conn, std::string* error) {
  int version = 0;
  bool recorded = false;
  const SchemaChange change{
      [conn](std::string_view sql, std::string* why) {
        return RunPg(conn, std::string(sql).c_str(), why);
      },
      [conn, &recorded](int reached, std::string* why) {
        const std::string set =
            (recorded ? "DELETE FROM linkmill_schema;"
                      : "CREATE TABLE linkmill_schema (version integer NOT NULL);") +
            std::string("INSERT INTO linkmill_schema VALUES (") + std::to_string(reached) + ")";
        return RunPg(conn, set.c_str(), why);
      },
  };
  bool ok = RunPg(conn, "BEGIN", error) && RunPg(conn, kLockLayout, error) &&
            ReadVersion(conn, &version, &recorded, error) &&
            UpgradeSchema(version, PostgresSchemaSteps(), change, error);
  ok = ok && RunPg(conn, "COMMIT", error);
  if (!ok) PgResult(PQexec(conn, "ROLLBACK"));
  return ok;
}

}  // namespace linkmill::services
