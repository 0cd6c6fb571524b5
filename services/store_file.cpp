// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store_file.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "services/sqlite_calls.h"

namespace linkmill::services {
namespace {

// Written into the file's user_version so that a later layout can tell it apart.
constexpr int kSchemaVersion = 1;

constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS bdhd (hash TEXT PRIMARY KEY, ed2k TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS qvod (hash TEXT PRIMARY KEY, link BLOB NOT NULL) WITHOUT ROWID;"
    "PRAGMA user_version=1;"
    "COMMIT;";

// Lookups and exports wait this long for an import's commit rather than fail.
constexpr int kBusyTimeoutMs = 5000;

bool OnReadOnlyFileSystem(const std::filesystem::path& path) {
  struct statvfs fs {};
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  return statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// A log that still holds commits must be read, so it rules out "immutable".
bool HasWriteAheadLog(const std::string& path) {
  struct stat log {};
  return stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0;
}

// A file name as an SQLite URI: "?", "#" and "%" would start its parts.
std::string UriOf(const std::filesystem::path& path) {
  std::string uri = "file:";
  for (char c : std::filesystem::absolute(path).string()) {
    if (c == '?' || c == '#' || c == '%') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[c & 0x0F];
    } else {
      uri += c;
    }
  }
  return uri;
}

bool ReadVersion(sqlite3* db, int* version, std::string* error) {
  Statement read;
  if (!Prepare(db, "PRAGMA user_version", &read, error)) return false;
  const bool ok = sqlite3_step(read.stmt) == SQLITE_ROW;
  if (ok) *version = sqlite3_column_int(read.stmt, 0);
  sqlite3_reset(read.stmt);
  if (!ok) *error = Describe(db, "cannot read the store");
  return ok;
}

}  // namespace

StoreFile StoreFileOf(const std::string& path) {
  // SQLite's own mutex per connection is not needed: the pool gives each
  // connection to one thread at a time.
  constexpr int kShared = SQLITE_OPEN_NOMUTEX;
  if (OnReadOnlyFileSystem(path) && !HasWriteAheadLog(path)) {
    return {UriOf(path) + "?immutable=1", kShared | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI};
  }
  return {path, kShared | SQLITE_OPEN_READWRITE};
}

sqlite3* Connect(const StoreFile& file, bool create, std::string* error) {
  sqlite3* db = nullptr;
  // A file opened read-only is never created.
  const bool writable = (file.flags & SQLITE_OPEN_READWRITE) != 0;
  const int flags = file.flags | (create && writable ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *error = Describe(db, "cannot open " + file.name);
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

bool PrepareSchema(sqlite3* db, std::string* error) {
  int version = 0;
  if (!ReadVersion(db, &version, error)) return false;
  if (version == kSchemaVersion) return true;
  if (version != 0) {
    *error = "the store has layout version " + std::to_string(version) + ", this program knows " +
             std::to_string(kSchemaVersion);
    return false;
  }
  // A new store. Write-ahead logging lets lookups go on while an import
  // writes, and a commit survives the process being killed.
  Statement mode;
  if (!Prepare(db, "PRAGMA journal_mode=WAL", &mode, error)) return false;
  const bool wal = sqlite3_step(mode.stmt) == SQLITE_ROW && ColumnBytes(mode.stmt, 0) == "wal";
  sqlite3_reset(mode.stmt);
  if (!wal) {
    *error = Describe(db, "cannot switch the store to write-ahead logging");
    return false;
  }
  if (Execute(db, kCreateSchema, error)) return true;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

}  // namespace linkmill::services
