// SPDX-License-Identifier: GPL-3.0-or-later
// The store the services answer from: an SQLite file, or a PostgreSQL
// database that any number of instances share, with read replicas for the
// lookups. Lookups may come from many threads at once: each takes a connection
// of its own from a small pool, so no connection is ever used by two threads
// at the same time. Opening a store that has its tables writes nothing, so
// readers (serve, export) work beside a running import and on a read-only
// file system.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/store/connection_pool.h"
#include "services/store/mappings.h"
#include "services/store/store_driver.h"

namespace linkmill::services {

// How a store is opened, beyond its name.
struct StoreSettings {
  // PostgreSQL URIs of read replicas: the lookups go to them in turn, and to
  // the primary when none of them answers. With replicas, the store opens
  // while the primary cannot be reached, as long as a replica answers.
  std::vector<std::string> replicas;
  // How long a PostgreSQL server may take to connect, or to answer a lookup,
  // before it is taken for gone (it may hang, with its connections open).
  std::chrono::milliseconds timeout{2000};
  // Hears when a database stops answering and when it answers again, once each.
  StoreNotes notes;
};

// What a store tells of one of its databases.
struct DatabaseStats {
  std::string name;            // "primary", or "replica1", "replica2" ... in the order given
  std::uint64_t answered = 0;  // lookups and checks it answered, found or not
  std::uint64_t failed = 0;    // lookups and checks it could not answer
  int in_use = 0;              // connections lent out now
  bool down = false;           // its last connect or lookup failed
};

class Store {
 public:
  // Adds and removes mappings in one transaction: all of the changes once
  // Commit succeeds, none when it is destroyed before.
  class Import {
   public:
    ~Import();
    Import(const Import&) = delete;
    Import& operator=(const Import&) = delete;

    // Adds or replaces the answer of mapping.key; false, with the reason in
    // *error, when the store refuses.
    bool Put(const Mapping& mapping, std::string* error);
    // Removes mapping.key when its answer is mapping.value, setting *removed
    // to whether it did; false, with the reason in *error, when the store refuses.
    bool Remove(const Mapping& mapping, bool* removed, std::string* error);
    bool Commit(std::string* error);

   private:
    friend class Store;
    Import(ConnectionPool& pool, std::unique_ptr<StoreConnection> connection);
    ConnectionPool& pool_;
    std::unique_ptr<StoreConnection> connection_;
    bool committed_ = false;
  };

  using Visitor = MappingVisitor;

  // Opens the store db names, an SQLite file (created with its tables when
  // missing) or a PostgreSQL URI (tables created on first use); lookups go to
  // the replicas, PostgreSQL URIs too, when there are any. Null, with the
  // reason in *error, when it cannot.
  static std::unique_ptr<Store> Open(const std::string& db, std::string* error);
  static std::unique_ptr<Store> Open(const std::string& db,
                                     const std::vector<std::string>& replicas, std::string* error);
  static std::unique_ptr<Store> Open(const std::string& db, const StoreSettings& settings,
                                     std::string* error);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The ed2k hash of an upper-case bdhd hash.
  LookupResult FindEd2kHash(std::string_view bdhd_hash) {
    return Find(MappingKind::kBdhd, bdhd_hash);
  }
  // The bdhd link of an upper-case qvod hash.
  LookupResult FindBdhdLink(std::string_view qvod_hash) {
    return Find(MappingKind::kQvod, qvod_hash);
  }

  // The answers of many upper-case keys of one kind (hexadecimal digits), in
  // one statement: through the same pool, replicas and second try as a single
  // lookup.
  BatchResult FindMany(MappingKind kind, const std::vector<std::string>& keys);

  // Whether lookups can be answered: a database they would go to answers a
  // cheap query within the store's time-out. The query asks for no key a
  // store can hold, so its answer never depends on the mappings.
  LookupResult Check() { return Find(MappingKind::kBdhd, ""); }

  // Ends at once every wait for a database server, this store's and any
  // other's in the process, and every later one: lookups then fail. For a
  // process that stops, so that it need not wait for a server that hangs.
  static void StopWaiting();

  // The primary's, then each replica's.
  std::vector<DatabaseStats> Stats() const;

  // Starts an import on the primary, waiting for one that is running; null,
  // with the reason in *error, when the store cannot be written.
  std::unique_ptr<Import> BeginImport(std::string* error);
  // Every mapping as of one moment, bdhd first, each kind ordered by key;
  // false, with the reason in *error, when reading failed or visit stopped it.
  bool Export(const Visitor& visit, std::string* error);

 private:
  explicit Store(std::vector<std::unique_ptr<ConnectionPool>> pools);
  LookupResult Find(MappingKind kind, std::string_view key);
  // Asks ask of the replicas in turn, then of the primary when none could answer.
  template <typename Result, typename Ask>
  Result FromAnyPool(const Ask& ask);

  // The primary first, then the replicas.
  std::vector<std::unique_ptr<ConnectionPool>> pools_;
  std::atomic<unsigned> next_replica_{0};
};

}  // namespace linkmill::services
