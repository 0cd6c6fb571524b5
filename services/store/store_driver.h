// SPDX-License-Identifier: GPL-3.0-or-later
// What a kind of store (an SQLite file, a PostgreSQL database) gives the
// services: connections, each used by one thread at a time, that look up,
// import and export. The pooling, the read replicas and what to do when a
// database goes away are written once above this, in Store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/store/mappings.h"

namespace linkmill::services {

enum class LookupStatus { kFound, kUnknown, kFailed };

struct LookupResult {
  LookupStatus status = LookupStatus::kFailed;
  std::string value;  // set when found
  std::string error;  // set when failed: why the store could not answer
  // Failed because the database did not answer in time: it may have hung, so
  // asking it again at once would only wait as long again.
  bool timed_out = false;
};

// The answers to many keys of one kind, asked in one statement.
struct BatchResult {
  bool failed = false;
  std::string error;  // set when failed
  // Failed because the database did not answer in time, as for one lookup.
  bool timed_out = false;
  // The keys found and their answers; a key asked but missing here is unknown.
  std::unordered_map<std::string, std::string> found;
};

// Called for each mapping of an export; false stops the export.
using MappingVisitor =
    std::function<bool(MappingKind kind, std::string_view key, std::string_view value)>;

class StoreConnection {
 public:
  virtual ~StoreConnection() = default;

  // The answer of an upper-case key in the table of kind.
  virtual LookupResult Find(MappingKind kind, std::string_view key) = 0;
  // The answers of many upper-case keys of kind, in one statement.
  virtual BatchResult FindMany(MappingKind kind, const std::vector<std::string>& keys) = 0;

  // An import is BeginImport, any number of Put and Remove in the order given,
  // and Commit; Rollback ends one that is not to be kept. Each is false, with
  // the reason in *error, when the store refuses.
  virtual bool BeginImport(std::string* error) = 0;
  virtual bool Put(const Mapping& mapping, std::string* error) = 0;
  // Removes mapping.key when its answer is mapping.value, setting *removed
  // to whether it did.
  virtual bool Remove(const Mapping& mapping, bool* removed, std::string* error) = 0;
  virtual bool Commit(std::string* error) = 0;
  virtual void Rollback() = 0;

  // Every mapping as of one moment, bdhd first, each kind ordered by key.
  virtual bool Export(const MappingVisitor& visit, std::string* error) = 0;

  // Whether the connection can no longer be used (its server went away, or it
  // was left inside a transaction); such a connection is dropped, not reused.
  virtual bool Lost() const = 0;
};

class StoreDriver {
 public:
  virtual ~StoreDriver() = default;
  // A new connection; null, with the reason in *error, when there is none.
  virtual std::unique_ptr<StoreConnection> Connect(std::string* error) = 0;
};

}  // namespace linkmill::services
