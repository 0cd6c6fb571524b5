// SPDX-License-Identifier: GPL-3.0-or-later
// One connection to a PostgreSQL store: its prepared lookups, imports that
// stream through COPY, and exports.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <string>

#include "services/store/store_driver.h"

namespace linkmill::services {

class PostgresConnection final : public StoreConnection {
 public:
  PostgresConnection(PGconn* conn, std::chrono::milliseconds timeout)
      : conn_(conn), timeout_(timeout) {}
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;
  ~PostgresConnection() override { PQfinish(conn_); }

  // Prepares the lookups, which need the tables.
  bool PrepareLookups(std::string* error);

  LookupResult Find(MappingKind kind, std::string_view key) override;
  BatchResult FindMany(MappingKind kind, const std::vector<std::string>& keys) override;
  bool BeginImport(std::string* error) override;
  bool Put(const Mapping& mapping, std::string* error) override;
  bool Remove(const Mapping& mapping, bool* removed, std::string* error) override;
  bool Commit(std::string* error) override;
  void Rollback() override;
  bool Export(const MappingVisitor& visit, std::string* error) override;
  bool Lost() const override {
    return timed_out_ || PQstatus(conn_) != CONNECTION_OK ||
           PQtransactionStatus(conn_) != PQTRANS_IDLE;
  }

 private:
  bool SendStaged(std::string* error);
  // Ends the COPY of staged lines and puts them into the store's tables.
  bool MergeStaged(std::string* error);
  bool ExportTable(int table, const MappingVisitor& visit, std::string* error);
  // Stops a COPY TO that is no longer read, and takes what is left of it.
  void CancelCopyOut();

  PGconn* conn_;
  std::chrono::milliseconds timeout_;  // for each lookup
  bool timed_out_ = false;             // a lookup is left unanswered on it
  bool copying_ = false;               // a COPY into the import's table is open
  std::string staged_;                 // lines not yet handed to libpq
  long long lines_ = 0;                // lines staged by this import
};

}  // namespace linkmill::services
