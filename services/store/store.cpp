// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store.h"

#include "services/store/postgres/postgres_driver.h"
#include "services/store/sqlite/sqlite_driver.h"
#include "services/store/store_name.h"

namespace linkmill::services {
namespace {

bool Failed(const LookupResult& result) { return result.status == LookupStatus::kFailed; }
bool Failed(const BatchResult& result) { return result.failed; }

LookupResult Unreachable(const std::string& error, const LookupResult*) {
  return {LookupStatus::kFailed, {}, "cannot reach the store: " + error};
}
BatchResult Unreachable(const std::string& error, const BatchResult*) {
  return {true, "cannot reach the store: " + error, {}};
}

// A lookup on one database. A connection found lost was most likely cut by a
// restart of its server, and the pool has dropped its idle ones with it: the
// lookup is asked once more on a new connection before it fails.
template <typename Result, typename Ask>
Result FindIn(ConnectionPool& pool, const Ask& ask) {
  for (int attempt = 0;; ++attempt) {
    std::string error;
    std::unique_ptr<StoreConnection> c = pool.Acquire(&error);
    if (!c) return Unreachable(error, static_cast<const Result*>(nullptr));
    Result result = ask(*c);
    const bool lost = Failed(result) && c->Lost();
    pool.Release(std::move(c));
    if (!lost || attempt > 0) return result;
  }
}

}  // namespace

Store::Store(std::vector<std::unique_ptr<ConnectionPool>> pools) : pools_(std::move(pools)) {}

std::unique_ptr<Store> Store::Open(const std::string& db, std::string* error) {
  return Open(db, {}, error);
}

std::unique_ptr<Store> Store::Open(const std::string& db, const std::vector<std::string>& replicas,
                                   std::string* error) {
  std::vector<std::unique_ptr<ConnectionPool>> pools;
  std::unique_ptr<StoreConnection> first;
  std::unique_ptr<StoreDriver> primary;
  if (IsPostgresUri(db)) {
    primary = OpenPostgresPrimary(db, &first, error);
  } else if (replicas.empty()) {
    primary = OpenSqliteFile(db, &first, error);
  } else {
    *error = "read replicas need a PostgreSQL store";
  }
  if (!primary) return nullptr;
  pools.push_back(std::make_unique<ConnectionPool>(std::move(primary), std::move(first)));
  for (const std::string& replica : replicas) {
    if (!IsPostgresUri(replica)) {
      *error = "a read replica is a PostgreSQL URI, not " + ShownStoreName(replica);
      return nullptr;
    }
    pools.push_back(std::make_unique<ConnectionPool>(PostgresReplica(replica)));
  }
  return std::unique_ptr<Store>(new Store(std::move(pools)));
}

template <typename Result, typename Ask>
Result Store::FromAnyPool(const Ask& ask) {
  // The replicas in turn; the primary when none of them could answer.
  const std::size_t replicas = pools_.size() - 1;
  if (replicas > 0) {
    const std::size_t start = next_replica_++ % replicas;
    for (std::size_t i = 0; i < replicas; ++i) {
      Result result = FindIn<Result>(*pools_[1 + (start + i) % replicas], ask);
      if (!Failed(result)) return result;
    }
  }
  return FindIn<Result>(*pools_.front(), ask);
}

LookupResult Store::Find(MappingKind kind, std::string_view key) {
  return FromAnyPool<LookupResult>(
      [&](StoreConnection& c) { return c.Find(kind, key); });
}

BatchResult Store::FindMany(MappingKind kind, const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  return FromAnyPool<BatchResult>(
      [&](StoreConnection& c) { return c.FindMany(kind, keys); });
}

std::unique_ptr<Store::Import> Store::BeginImport(std::string* error) {
  ConnectionPool& primary = *pools_.front();
  std::unique_ptr<StoreConnection> c = primary.Acquire(error);
  if (!c) return nullptr;
  if (!c->BeginImport(error)) {
    primary.Release(std::move(c));
    return nullptr;
  }
  return std::unique_ptr<Import>(new Import(primary, std::move(c)));
}

Store::Import::Import(ConnectionPool& pool, std::unique_ptr<StoreConnection> connection)
    : pool_(pool), connection_(std::move(connection)) {}

Store::Import::~Import() {
  if (!committed_) connection_->Rollback();
  pool_.Release(std::move(connection_));
}

bool Store::Import::Put(const Mapping& mapping, std::string* error) {
  return connection_->Put(mapping, error);
}

bool Store::Import::Remove(const Mapping& mapping, bool* removed, std::string* error) {
  return connection_->Remove(mapping, removed, error);
}

bool Store::Import::Commit(std::string* error) {
  committed_ = connection_->Commit(error);
  return committed_;
}

bool Store::Export(const Visitor& visit, std::string* error) {
  ConnectionPool& primary = *pools_.front();
  std::unique_ptr<StoreConnection> c = primary.Acquire(error);
  if (!c) return false;
  const bool ok = c->Export(visit, error);
  primary.Release(std::move(c));
  return ok;
}

}  // namespace linkmill::services
