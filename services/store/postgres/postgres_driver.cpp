// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/postgres/postgres_driver.h"

#include <libpq-fe.h>

#include "services/store/postgres/postgres_calls.h"
#include "services/store/postgres/postgres_connection.h"
#include "services/store/postgres/postgres_schema.h"
#include "services/store/store_name.h"

namespace linkmill::services {
namespace {

// A connection to uri. libpq reads the URI, and the environment for what it
// leaves out.
PGconn* ConnectTo(const std::string& uri, std::chrono::milliseconds timeout, std::string* error,
                  bool* timed_out) {
  *timed_out = false;
  // libpq's reason for a URI it cannot read quotes the URI, password and all.
  char* unreadable = nullptr;
  // Parsing only checks the URI; the parsed options are freed, and the URI itself is handed on
  // below.
  if (PQconninfoOption* options = PQconninfoParse(uri.c_str(), &unreadable)) {
    PQconninfoFree(options);
  } else {
    PQfreemem(unreadable);
    *error = "cannot connect to " + ShownStoreName(uri);
    return nullptr;
  }
  // fallback_application_name applies only when the URI sets no application_name.
  const char* keywords[] = {"fallback_application_name", "dbname", nullptr};
  const char* values[] = {"linkmill-services", uri.c_str(), nullptr};
  std::string why;
  // One deadline covers the whole connect; timed_out makes the message name the timeout instead of
  // libpq's reason.
  PGconn* conn = ConnectPg(keywords, values, PgClock::now() + timeout, &why, timed_out);
  if (conn) return conn;
  *error = "cannot connect to " + ShownStoreName(uri) + ": " +
           (*timed_out ? "no answer within " + std::to_string(timeout.count()) + " ms" : why);
  return nullptr;
}

class PostgresDriver final : public StoreDriver {
 public:
  PostgresDriver(std::string uri, std::chrono::milliseconds timeout)
      : uri_(std::move(uri)), timeout_(timeout) {}
  // Each further connection prepares only the lookups, so the tables must already exist. A failed
  // prepare drops the connection, and its destructor closes it.
  std::unique_ptr<StoreConnection> Connect(std::string* error) override {
    bool timed_out = false;
    PGconn* conn = ConnectTo(uri_, timeout_, error, &timed_out);
    if (!conn) return nullptr;
    auto connection = std::make_unique<PostgresConnection>(conn, timeout_);
    if (!connection->PrepareLookups(error)) return nullptr;
    return connection;
  }

 private:
  std::string uri_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

// The first connection prepares the schema before the lookups, which need the tables, and goes to
// *first for the pool; the driver that is returned makes any further connections. On failure
// *first is left untouched.
std::unique_ptr<StoreDriver> OpenPostgresPrimary(const std::string& uri,
                                                 std::chrono::milliseconds timeout,
                                                 std::unique_ptr<StoreConnection>* first,
                                                 std::string* error) {
  bool timed_out = false;
  PGconn* conn = ConnectTo(uri, timeout, error, &timed_out);
  if (!conn) return nullptr;
  auto connection = std::make_unique<PostgresConnection>(conn, timeout);
  if (!PreparePostgresSchema(conn, error) || !connection->PrepareLookups(error)) return nullptr;
  *first = std::move(connection);
  return std::make_unique<PostgresDriver>(uri, timeout);
}

// Connects nothing yet and prepares no schema: the pool makes the first connection on demand,
// against tables that must already exist.
std::unique_ptr<StoreDriver> PostgresLookups(const std::string& uri,
                                             std::chrono::milliseconds timeout) {
  return std::make_unique<PostgresDriver>(uri, timeout);
}

}  // namespace linkmill::services
