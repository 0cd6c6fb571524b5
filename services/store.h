// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite file the services answer from. Lookups may come from many threads
// at once: each takes a connection of its own from a small pool, so no SQLite
// connection is ever used by two threads at the same time. Opening a store
// that has its tables writes nothing, so readers (serve, export) work beside a
// running import and on a read-only file system.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/mappings.h"

namespace linkmill::services {

enum class LookupStatus { kFound, kUnknown, kFailed };

struct LookupResult {
  LookupStatus status = LookupStatus::kFailed;
  std::string value;  // set when found
};

class Store {
 public:
  struct Connection;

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
    Import(Store& store, std::unique_ptr<Connection> connection);
    Store& store_;
    std::unique_ptr<Connection> connection_;
    bool committed_ = false;
  };

  // Called for each mapping of an export; false stops the export.
  using Visitor =
      std::function<bool(MappingKind kind, std::string_view key, std::string_view value)>;

  // Opens the store at path, creating the file and its tables when missing;
  // null, with the reason in *error, when it cannot.
  static std::unique_ptr<Store> Open(const std::string& path, std::string* error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The ed2k hash of an upper-case bdhd hash.
  LookupResult FindEd2kHash(std::string_view bdhd_hash);
  // The bdhd link of an upper-case qvod hash.
  LookupResult FindBdhdLink(std::string_view qvod_hash);

  // Starts an import, waiting for one that is running; null, with the reason
  // in *error, when the store cannot be written.
  std::unique_ptr<Import> BeginImport(std::string* error);
  // Every mapping as of one moment, bdhd first, each kind ordered by key;
  // false, with the reason in *error, when reading failed or visit stopped it.
  bool Export(const Visitor& visit, std::string* error);

 private:
  Store(std::string name, int flags);
  std::unique_ptr<Connection> Acquire(std::string* error);
  void Release(std::unique_ptr<Connection> connection);
  LookupResult Find(int statement, std::string_view key);

  // What sqlite3_open_v2 is given for every connection of the pool.
  std::string name_;
  int flags_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace linkmill::services
