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

// Lookups and exports wait this long for an import's commit rather than fail.
constexpr int kBusyTimeoutMs = 5000;

// Whether folder lies on a read-only file system.
bool OnReadOnlyFileSystem(const std::filesystem::path& folder) {
  struct statvfs fs {};
  return statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : ".";
}

// Whether this process may not write an existing store: it lies on a
// read-only file system, or the user may not write the file, or its folder,
// where SQLite keeps the files of its write-ahead log.
bool CannotWrite(const std::filesystem::path& path) {
  const std::filesystem::path folder = FolderOf(path);
  if (OnReadOnlyFileSystem(folder)) return true;
  return access(path.c_str(), F_OK) == 0 &&
         (access(path.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) != 0);
}

// Whether a reader that may not write the store can still follow its
// write-ahead log, and so see every commit: the log and its index (-wal and
// -shm) are there, or it may make them. The writers of this program keep
// both in place when they close.
bool CanFollowLog(const std::filesystem::path& path) {
  const std::filesystem::path folder = FolderOf(path);
  struct stat file {};
  if (stat((path.string() + "-wal").c_str(), &file) == 0 &&
      stat((path.string() + "-shm").c_str(), &file) == 0) {
    return true;
  }
  return !OnReadOnlyFileSystem(folder) && access(folder.c_str(), W_OK) == 0;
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

// The schema version, which the file keeps in its user_version.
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
  if (!CannotWrite(path)) return {path, kShared | SQLITE_OPEN_READWRITE};
  if (CanFollowLog(path)) return {path, kShared | SQLITE_OPEN_READONLY};
  // Without its log files, and no right to make them, SQLite reads a store
  // only as immutable, which it then never reads again. Only a store last
  // written by a writer that removed them comes here.
  return {UriOf(path) + "?immutable=1", kShared | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI};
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
  // The write-ahead log and its index stay beside the store when the last
  // writer closes, so that readers who may not make them still follow it.
  if (writable) {
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  }
  return db;
}

bool PrepareSchema(sqlite3* db, std::string* error) {
  const SchemaSteps steps = SqliteSchemaSteps();
  int version = 0;
  if (!ReadVersion(db, &version, error)) return false;
  // A store at this program's version is only read; one it does not know is refused.
  if (version < 0 || version >= static_cast<int>(steps.size())) {
    return UpgradeSchema(version, steps, {}, error);
  }
  // A new store. Write-ahead logging lets lookups go on while an import
  // writes, and a commit survives the process being killed.
  if (version == 0 && !SwitchToWriteAheadLog(db, error)) return false;
  // Another process may be making or upgrading the same store: the version
  // is read again under the write lock, and the steps start from there.
  const SchemaChange change{
      [db](std::string_view sql, std::string* why) {
        return Execute(db, std::string(sql).c_str(), why);
      },
      [db](int reached, std::string* why) {
        return Execute(db, ("PRAGMA user_version=" + std::to_string(reached)).c_str(), why);
      },
  };
  const bool upgraded = Execute(db, "BEGIN IMMEDIATE", error) && ReadVersion(db, &version, error) &&
                        UpgradeSchema(version, steps, change, error) &&
                        Execute(db, "COMMIT", error);
  if (!upgraded) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return upgraded;
}

}  // namespace linkmill::services
