// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/sqlite/sqlite_driver.h"

#include <array>

#include "services/store/sqlite/sqlite_calls.h"
#include "services/store/sqlite/store_file.h"

namespace linkmill::services {
namespace {

// The page cache of an import. SQLite writes what does not fit into the log
// before the commit, so an import of any size holds no more than this.
constexpr const char* kImportCache = "PRAGMA cache_size=-16384";  // KiB

// Each statement for the bdhd table, then for the qvod table.
constexpr const char* kPut[] = {
    "INSERT INTO bdhd (hash, ed2k) VALUES (?1, ?2) "
    "ON CONFLICT (hash) DO UPDATE SET ed2k = excluded.ed2k",
    "INSERT INTO qvod (hash, link) VALUES (?1, ?2) "
    "ON CONFLICT (hash) DO UPDATE SET link = excluded.link",
};

constexpr const char* kRemove[] = {
    "DELETE FROM bdhd WHERE hash = ?1 AND ed2k = ?2",
    "DELETE FROM qvod WHERE hash = ?1 AND link = ?2",
};

constexpr const char* kFind[] = {
    "SELECT ed2k FROM bdhd WHERE hash = ?1",
    "SELECT link FROM qvod WHERE hash = ?1",
};

// Many keys at once, handed over as one JSON array: a single statement for any
// number of keys, which measured as fast as a list of bound parameters (one
// statement per batch size) and far faster than one lookup a key.
constexpr const char* kFindMany[] = {
    "SELECT hash, ed2k FROM bdhd WHERE hash IN (SELECT value FROM json_each(?1))",
    "SELECT hash, link FROM qvod WHERE hash IN (SELECT value FROM json_each(?1))",
};

constexpr const char* kAll[] = {
    "SELECT hash, ed2k FROM bdhd ORDER BY hash",
    "SELECT hash, link FROM qvod ORDER BY hash",
};

int TableOf(MappingKind kind) { return kind == MappingKind::kBdhd ? 0 : 1; }

// Binds a mapping's key and answer, the answer as its table stores it (so
// that equal answers compare equal), runs the statement and resets it.
bool RunWithMapping(sqlite3* db, sqlite3_stmt* stmt, const Mapping& mapping, const char* failure,
                    std::string* error) {
  BindText(stmt, 1, mapping.key);
  if (mapping.kind == MappingKind::kBdhd) {
    BindText(stmt, 2, mapping.value);
  } else {
    BindBlob(stmt, 2, mapping.value);  // GBK bytes, not text SQLite could re-encode
  }
  const bool done = sqlite3_step(stmt) == SQLITE_DONE;
  sqlite3_reset(stmt);
  if (!done) *error = Describe(db, failure);
  return done;
}

class SqliteConnection final : public StoreConnection {
 public:
  explicit SqliteConnection(sqlite3* opened) : db_(opened) {}
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  // The statements are finalized after this body; close_v2 waits for them.
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  LookupResult Find(MappingKind kind, std::string_view key) override;
  BatchResult FindMany(MappingKind kind, const std::vector<std::string>& keys) override;
  bool BeginImport(std::string* error) override;
  bool Put(const Mapping& mapping, std::string* error) override;
  bool Remove(const Mapping& mapping, bool* removed, std::string* error) override;
  bool Commit(std::string* error) override;
  void Rollback() override;
  bool Export(const MappingVisitor& visit, std::string* error) override;
  // A file does not go away under an open connection.
  bool Lost() const override { return false; }

 private:
  // The pool's lookups do not need an import's statements or its cache.
  void EndImport();

  sqlite3* db_ = nullptr;
  std::array<Statement, 2> find_;
  std::array<Statement, 2> find_many_;
  std::array<Statement, 2> put_;     // prepared by an import
  std::array<Statement, 2> remove_;  // prepared by an import that removes
};

LookupResult SqliteConnection::Find(MappingKind kind, std::string_view key) {
  std::string error;
  Statement& find = find_[TableOf(kind)];
  if (!find.stmt && !Prepare(db_, kFind[TableOf(kind)], &find, &error)) {
    return {LookupStatus::kFailed, {}, error};
  }
  sqlite3_stmt* stmt = find.stmt;
  BindText(stmt, 1, key);
  LookupResult result;
  switch (sqlite3_step(stmt)) {
    case SQLITE_ROW:
      result = {LookupStatus::kFound, std::string(ColumnBytes(stmt, 0)), {}};
      break;
    case SQLITE_DONE:
      result = {LookupStatus::kUnknown, {}, {}};
      break;
    default:
      result = {LookupStatus::kFailed, {}, Describe(db_, "cannot read the store")};
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return result;
}

BatchResult SqliteConnection::FindMany(MappingKind kind, const std::vector<std::string>& keys) {
  BatchResult result;
  Statement& find = find_many_[TableOf(kind)];
  if (!find.stmt && !Prepare(db_, kFindMany[TableOf(kind)], &find, &result.error)) {
    result.failed = true;
    return result;
  }
  // Keys are hexadecimal digits: nothing in them needs a JSON escape.
  std::string array = "[";
  for (const std::string& key : keys) {
    if (array.size() > 1) array += ',';
    array += '"';
    array += key;
    array += '"';
  }
  array += ']';
  sqlite3_stmt* stmt = find.stmt;
  BindText(stmt, 1, array);
  int step = SQLITE_DONE;
  while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    result.found.emplace(ColumnBytes(stmt, 0), ColumnBytes(stmt, 1));
  }
  if (step != SQLITE_DONE) {
    result = {true, Describe(db_, "cannot read the store"), false, {}};
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return result;
}

bool SqliteConnection::BeginImport(std::string* error) {
  if (sqlite3_db_readonly(db_, "main") == 1) {
    *error = std::string("cannot change the store ") + sqlite3_db_filename(db_, "main") +
             ": it is open read-only, as this user may not write it, its folder or its file system";
    return false;
  }
  if (!Execute(db_, kImportCache, error) || !Prepare(db_, kPut[0], &put_[0], error) ||
      !Prepare(db_, kPut[1], &put_[1], error) || !Execute(db_, "BEGIN IMMEDIATE", error)) {
    EndImport();
    return false;
  }
  return true;
}

bool SqliteConnection::Put(const Mapping& mapping, std::string* error) {
  return RunWithMapping(db_, put_[TableOf(mapping.kind)].stmt, mapping, "cannot store a mapping",
                        error);
}

bool SqliteConnection::Remove(const Mapping& mapping, bool* removed, std::string* error) {
  const int table = TableOf(mapping.kind);
  Statement& remove = remove_[table];
  if (!remove.stmt && !Prepare(db_, kRemove[table], &remove, error)) return false;
  const bool done = RunWithMapping(db_, remove.stmt, mapping, "cannot remove a mapping", error);
  *removed = done && sqlite3_changes(db_) > 0;
  return done;
}

bool SqliteConnection::Commit(std::string* error) {
  if (!Execute(db_, "COMMIT", error)) return false;
  EndImport();
  return true;
}

void SqliteConnection::Rollback() {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  EndImport();
}

void SqliteConnection::EndImport() {
  for (Statement& put : put_) put.Finalize();
  for (Statement& remove : remove_) remove.Finalize();
  sqlite3_exec(db_, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
}

bool SqliteConnection::Export(const MappingVisitor& visit, std::string* error) {
  // One read transaction, so both tables come from the same moment.
  bool ok = Execute(db_, "BEGIN", error);
  const MappingKind kinds[] = {MappingKind::kBdhd, MappingKind::kQvod};
  for (int table = 0; ok && table < 2; ++table) {
    Statement all;
    ok = Prepare(db_, kAll[table], &all, error);
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(all.stmt)) == SQLITE_ROW) {
      ok = visit(kinds[table], ColumnBytes(all.stmt, 0), ColumnBytes(all.stmt, 1));
      if (!ok) *error = "the export was stopped";
    }
    if (ok && step != SQLITE_DONE) {
      *error = Describe(db_, "cannot read the store");
      ok = false;
    }
    sqlite3_reset(all.stmt);
  }
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  return ok;
}

class SqliteDriver final : public StoreDriver {
 public:
  explicit SqliteDriver(StoreFile file) : file_(std::move(file)) {}
  std::unique_ptr<StoreConnection> Connect(std::string* error) override {
    sqlite3* db = services::Connect(file_, false, error);
    return db ? std::make_unique<SqliteConnection>(db) : nullptr;
  }

 private:
  // What sqlite3_open_v2 is given for every connection.
  StoreFile file_;
};

}  // namespace

std::unique_ptr<StoreDriver> OpenSqliteFile(const std::string& path,
                                            std::unique_ptr<StoreConnection>* first,
                                            std::string* error) {
  StoreFile file = StoreFileOf(path);
  sqlite3* db = Connect(file, true, error);
  if (!db) return nullptr;
  auto connection = std::make_unique<SqliteConnection>(db);
  if (!PrepareSchema(db, error)) return nullptr;
  *first = std::move(connection);
  return std::make_unique<SqliteDriver>(std::move(file));
}

}  // namespace linkmill::services
