// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/sqlite/store_file.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "services/store/sqlite/sqlite_calls.h"
#include "text/ascii.h"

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

// Whether this process may not write an existing store: it lies on a
// read-only file system, or the user may not write the file, or its folder,
// where SQLite keeps the files of its write-ahead log.
bool CannotWrite(const std::filesystem::path& path) {
  struct statvfs fs {};
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return true;
  return access(path.c_str(), F_OK) == 0 &&
         (access(path.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) != 0);
}

// Switches a new store to write-ahead logging. The switch needs the file to
// itself, and SQLite does not wait for that by its busy handler: another
// process opening the same new store at the same moment would make it fail
// at once, so it is tried again until the busy time-out.
bool SwitchToWriteAheadLog(sqlite3* db, std::string* error) {
  Statement mode;
  if (!Prepare(db, "PRAGMA journal_mode=WAL", &mode, error)) return false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int step = sqlite3_step(mode.stmt);
    // A mode that could not be changed comes back as it was.
    const std::string now_mode(step == SQLITE_ROW ? ColumnBytes(mode.stmt, 0) : "");
    sqlite3_reset(mode.stmt);
    if (now_mode == "wal") return true;
    const bool busy = step == SQLITE_BUSY || step == SQLITE_LOCKED || step == SQLITE_ROW;
    if (!busy || std::chrono::steady_clock::now() >= give_up) {
      *error = step == SQLITE_ROW ? "cannot switch the store to write-ahead logging: it stays in " +
                                        now_mode + " mode"
                                  : Describe(db, "cannot switch the store to write-ahead logging");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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
      uri += '%';
      uri += HexDigit(static_cast<unsigned char>(c) >> 4);
      uri += HexDigit(static_cast<unsigned char>(c));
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
  if (CannotWrite(path) && !HasWriteAheadLog(path)) {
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
  // writes, and a commit survives the process being killed. Another process
  // may be making the same store: the tables are made only if missing.
  if (!SwitchToWriteAheadLog(db, error)) return false;
  if (Execute(db, kCreateSchema, error)) return true;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

}  // namespace linkmill::services
