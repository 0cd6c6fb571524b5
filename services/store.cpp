// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store.h"

#include <array>

#include "services/sqlite_calls.h"
#include "services/store_file.h"

namespace linkmill::services {
namespace {

// Indexes into kFind and Connection::find, in the same order as the other tables here: 0 for bdhd,
// 1 for qvod.
constexpr int kFindEd2k = 0;
constexpr int kFindLink = 1;

// The page cache of an import. SQLite writes what does not fit into the log
// before the commit, so an import of any size holds no more than this.
constexpr const char* kImportCache = "PRAGMA cache_size=-16384";  // KiB

// An upsert, so putting a hash again replaces its answer rather than failing. Put picks index 0
// for kBdhd and 1 otherwise.
constexpr const char* kPut[] = {
    "INSERT INTO bdhd (hash, ed2k) VALUES (?1, ?2) "
    "ON CONFLICT (hash) DO UPDATE SET ed2k = excluded.ed2k",
    "INSERT INTO qvod (hash, link) VALUES (?1, ?2) "
    "ON CONFLICT (hash) DO UPDATE SET link = excluded.link",
};

// A row goes only when both hash and answer match, so a hash whose answer has changed since is
// kept.
constexpr const char* kRemove[] = {
    "DELETE FROM bdhd WHERE hash = ?1 AND ed2k = ?2",
    "DELETE FROM qvod WHERE hash = ?1 AND link = ?2",
};

constexpr const char* kFind[] = {
    "SELECT ed2k FROM bdhd WHERE hash = ?1",
    "SELECT link FROM qvod WHERE hash = ?1",
};

// Ordered by hash, so two exports of the same store list rows alike.
constexpr const char* kAll[] = {
    "SELECT hash, ed2k FROM bdhd ORDER BY hash",
    "SELECT hash, link FROM qvod ORDER BY hash",
};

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
  // Reset so the pooled statement can run again. The next call binds both parameters anew.
  sqlite3_reset(stmt);
  if (!done) *error = Describe(db, failure);
  return done;
}

}  // namespace

// A pooled SQLite handle with its prepared statements, each array indexed 0 for bdhd and 1 for
// qvod. A connection is used by one caller at a time, between Acquire and Release.
struct Store::Connection {
  sqlite3* db = nullptr;
  std::array<Statement, 2> find;
  std::array<Statement, 2> put;     // prepared by an import
  std::array<Statement, 2> remove;  // prepared by an import that removes

  explicit Connection(sqlite3* opened) : db(opened) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // The statements are finalized after this body; close_v2 waits for them.
  ~Connection() { sqlite3_close_v2(db); }
};

Store::Store(std::string name, int flags) : name_(std::move(name)), flags_(flags) {}

Store::~Store() = default;

// Only the first connection is opened with true and has its schema prepared; later ones come from
// Acquire with false. If PrepareSchema fails, first closes the handle as it goes out of scope. The
// connection then seeds the pool.
std::unique_ptr<Store> Store::Open(const std::string& path, std::string* error) {
  const StoreFile file = StoreFileOf(path);
  sqlite3* db = Connect(file, true, error);
  if (!db) return nullptr;
  auto first = std::make_unique<Connection>(db);
  if (!PrepareSchema(db, error)) return nullptr;
  std::unique_ptr<Store> store(new Store(file.name, file.flags));
  store->Release(std::move(first));
  return store;
}

// Hands out the most recently released connection. The lock covers only the pool list, so opening
// a new connection, when none is idle, does not hold up other threads.
std::unique_ptr<Store::Connection> Store::Acquire(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Connection> c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
  }
  sqlite3* db = Connect({name_, flags_}, false, error);
  return db ? std::make_unique<Connection>(db) : nullptr;
}

void Store::Release(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

LookupResult Store::Find(int statement, std::string_view key) {
  std::string error;
  std::unique_ptr<Connection> c = Acquire(&error);
  if (!c) return {LookupStatus::kFailed, {}};
  Statement& find = c->find[statement];
  // Each connection prepares a find statement on first use and keeps it for later lookups. The
  // error text is dropped, and the caller sees only kFailed.
  if (!find.stmt && !Prepare(c->db, kFind[statement], &find, &error)) {
    Release(std::move(c));
    return {LookupStatus::kFailed, {}};
  }
  sqlite3_stmt* stmt = find.stmt;
  BindText(stmt, 1, key);
  LookupResult result;
  switch (sqlite3_step(stmt)) {
    case SQLITE_ROW:
      // The column is copied before the reset, which would leave SQLite's pointer to it invalid.
      result = {LookupStatus::kFound, std::string(ColumnBytes(stmt, 0))};
      break;
    case SQLITE_DONE:
      result = {LookupStatus::kUnknown, {}};
      break;
    default:
      result = {LookupStatus::kFailed, {}};
  }
  sqlite3_reset(stmt);
  // Clearing the bindings keeps no key bound on a statement that returns to the pool.
  sqlite3_clear_bindings(stmt);
  Release(std::move(c));
  return result;
}

LookupResult Store::FindEd2kHash(std::string_view bdhd_hash) { return Find(kFindEd2k, bdhd_hash); }

LookupResult Store::FindBdhdLink(std::string_view qvod_hash) { return Find(kFindLink, qvod_hash); }

std::unique_ptr<Store::Import> Store::BeginImport(std::string* error) {
  std::unique_ptr<Connection> c = Acquire(error);
  if (!c) return nullptr;
  sqlite3* db = c->db;
  if (sqlite3_db_readonly(db, "main") == 1) {
    *error = std::string("cannot change the store ") + sqlite3_db_filename(db, "main") +
             ": it is open read-only, as this user may not write it, its folder or its file system";
    Release(std::move(c));
    return nullptr;
  }
  // BEGIN IMMEDIATE takes the write lock at the start, so a competing writer shows up here rather
  // than midway through the import. On failure, the put statements are finalized so the pooled
  // connection holds only its find statements.
  if (!Execute(db, kImportCache, error) || !Prepare(db, kPut[0], &c->put[0], error) ||
      !Prepare(db, kPut[1], &c->put[1], error) || !Execute(db, "BEGIN IMMEDIATE", error)) {
    for (Statement& put : c->put) put.Finalize();
    Release(std::move(c));
    return nullptr;
  }
  return std::unique_ptr<Import>(new Import(*this, std::move(c)));
}

Store::Import::Import(Store& store, std::unique_ptr<Connection> connection)
    : store_(store), connection_(std::move(connection)) {}

Store::Import::~Import() {
  // An import that is dropped without a successful Commit undoes every Put and Remove.
  if (!committed_) sqlite3_exec(connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  // The pool's lookups do not need the import's statements or its cache.
  for (Statement& put : connection_->put) put.Finalize();
  for (Statement& remove : connection_->remove) remove.Finalize();
  // Puts back SQLite's default cache size of about 2000 KiB, undoing kImportCache.
  sqlite3_exec(connection_->db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr);
  store_.Release(std::move(connection_));
}

bool Store::Import::Put(const Mapping& mapping, std::string* error) {
  // Both put statements were prepared by BeginImport, so no check is needed here.
  sqlite3_stmt* stmt = connection_->put[mapping.kind == MappingKind::kBdhd ? 0 : 1].stmt;
  return RunWithMapping(connection_->db, stmt, mapping, "cannot store a mapping", error);
}

bool Store::Import::Remove(const Mapping& mapping, bool* removed, std::string* error) {
  const int table = mapping.kind == MappingKind::kBdhd ? 0 : 1;
  Statement& remove = connection_->remove[table];
  // The remove statement is prepared only by the first Remove of its table in an import.
  if (!remove.stmt && !Prepare(connection_->db, kRemove[table], &remove, error)) return false;
  const bool done =
      RunWithMapping(connection_->db, remove.stmt, mapping, "cannot remove a mapping", error);
  *removed = done && sqlite3_changes(connection_->db) > 0;
  return done;
}

bool Store::Import::Commit(std::string* error) {
  // A failed COMMIT leaves committed_ false, so the destructor rolls the import back.
  committed_ = Execute(connection_->db, "COMMIT", error);
  return committed_;
}

bool Store::Export(const Visitor& visit, std::string* error) {
  std::unique_ptr<Connection> c = Acquire(error);
  if (!c) return false;
  // One read transaction, so both tables come from the same moment.
  bool ok = Execute(c->db, "BEGIN", error);
  const MappingKind kinds[] = {MappingKind::kBdhd, MappingKind::kQvod};
  for (int table = 0; ok && table < 2; ++table) {
    // A fresh statement for each table, finalized when it leaves scope.
    Statement all;
    ok = Prepare(c->db, kAll[table], &all, error);
    int step = SQLITE_DONE;
    while (ok && (step = sqlite3_step(all.stmt)) == SQLITE_ROW) {
      // A visitor that returns false ends the export at that row.
      ok = visit(kinds[table], ColumnBytes(all.stmt, 0), ColumnBytes(all.stmt, 1));
      if (!ok) *error = "the export was stopped";
    }
    // A step that ended in neither a row nor done means the read failed.
    if (ok && step != SQLITE_DONE) {
      *error = Describe(c->db, "cannot read the store");
      ok = false;
    }
    sqlite3_reset(all.stmt);
  }
  // The read transaction is ended whatever happened. It wrote nothing, so the COMMIT result is not
  // checked.
  sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
  Release(std::move(c));
  return ok;
}

}  // namespace linkmill::services
