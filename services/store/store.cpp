// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store.h"

#include "services/store/postgres/postgres_calls.h"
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
  return {true, "cannot reach the store: " + error, false, {}};
}

// What a check of a database looks up: no key a store holds is empty, as an
// import takes whole hashes only.
constexpr std::string_view kNoKey = "";

// A lookup on one database. A connection found lost was most likely cut by a
// restart of its server, and the pool has dropped its idle ones with it: the
// lookup is asked once more on a new connection before it fails. A lookup
// that got no answer in time is not asked again: the server may hang, and the
// pool leaves it alone for a while.
template <typename Result, typename Ask>
Result FindIn(ConnectionPool& pool, const Ask& ask) {
  for (int attempt = 0;; ++attempt) {
    std::string error;
    std::unique_ptr<StoreConnection> c = pool.Acquire(&error);
    if (!c) {
      ++pool.failed;
      return Unreachable(error, static_cast<const Result*>(nullptr));
    }
    Result result = ask(*c);
    ++(Failed(result) ? pool.failed : pool.answered);
    const bool lost = Failed(result) && c->Lost();
    pool.Release(std::move(c));
    // A wait cut short because the process stops says nothing of the server.
    if (result.timed_out && !PgWaitsStopped()) pool.MarkDown(result.error);
    if (!lost || result.timed_out || attempt > 0) return result;
  }
}

}  // namespace

Store::Store(std::vector<std::unique_ptr<ConnectionPool>> pools) : pools_(std::move(pools)) {}

std::unique_ptr<Store> Store::Open(const std::string& db, std::string* error) {
  return Open(db, StoreSettings{}, error);
}

std::unique_ptr<Store> Store::Open(const std::string& db, const std::vector<std::string>& replicas,
                                   std::string* error) {
  StoreSettings settings;
  settings.replicas = replicas;
  return Open(db, settings, error);
}

std::unique_ptr<Store> Store::Open(const std::string& db, const StoreSettings& settings,
                                   std::string* error) {
  for (const std::string& replica : settings.replicas) {
    if (!IsPostgresUri(replica)) {
      *error = "a read replica is a PostgreSQL URI, not " + ShownStoreName(replica);
      return nullptr;
    }
  }
  std::vector<std::unique_ptr<ConnectionPool>> pools;
  std::unique_ptr<StoreConnection> first;
  std::unique_ptr<StoreDriver> primary;
  // Once the process stops waiting for its servers, a failure says nothing
  // of them.
  StoreNotes notes;
  if (settings.notes) {
    notes = [told = settings.notes](const std::string& line) {
      if (!PgWaitsStopped()) told(line);
    };
  }
  if (IsPostgresUri(db)) {
    primary = OpenPostgresPrimary(db, settings.timeout, &first, error);
  } else if (settings.replicas.empty()) {
    primary = OpenSqliteFile(db, &first, error);
  } else {
    *error = "read replicas need a PostgreSQL store";
    return nullptr;
  }
  // Lookups can do without the primary while a replica answers them; its
  // tables are then the replicas' own, made on it before.
  const std::string primary_failure = primary ? std::string() : *error;
  if (!primary && (settings.replicas.empty() || !IsPostgresUri(db))) return nullptr;
  if (!primary) primary = PostgresLookups(db, settings.timeout);
  pools.push_back(std::make_unique<ConnectionPool>(std::move(primary), std::move(first),
                                                   "the primary " + ShownStoreName(db), notes));
  for (const std::string& replica : settings.replicas) {
    pools.push_back(
        std::make_unique<ConnectionPool>(PostgresLookups(replica, settings.timeout), nullptr,
                                         "the replica " + ShownStoreName(replica), notes));
  }
  std::unique_ptr<Store> store(new Store(std::move(pools)));
  if (primary_failure.empty()) return store;
  store->pools_.front()->MarkDown(primary_failure);
  std::string replica_failure;
  for (std::size_t i = 1; i < store->pools_.size(); ++i) {
    const LookupResult checked = FindIn<LookupResult>(
        *store->pools_[i], [](StoreConnection& c) { return c.Find(MappingKind::kBdhd, kNoKey); });
    if (checked.status != LookupStatus::kFailed) return store;
    replica_failure = checked.error;
  }
  *error = primary_failure + "; and no replica answers: " + replica_failure;
  return nullptr;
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
  return FromAnyPool<LookupResult>([&](StoreConnection& c) { return c.Find(kind, key); });
}

BatchResult Store::FindMany(MappingKind kind, const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  return FromAnyPool<BatchResult>([&](StoreConnection& c) { return c.FindMany(kind, keys); });
}

void Store::StopWaiting() { StopPgWaits(); }

std::vector<DatabaseStats> Store::Stats() const {
  std::vector<DatabaseStats> stats;
  for (std::size_t i = 0; i < pools_.size(); ++i) {
    const ConnectionPool& pool = *pools_[i];
    stats.push_back({i == 0 ? "primary" : "replica" + std::to_string(i), pool.answered.load(),
                     pool.failed.load(), pool.InUse(), pool.Down()});
  }
  return stats;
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
