// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "services/store_cases.h"
#include "services/temp_dir.h"

namespace linkmill::services {
namespace {

using testing::StoreTest;
using testing::TempDir;

std::string FreshFile(const std::string& file, std::string*) { return file; }

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreTest,
                         ::testing::Values(testing::StoreKind{"sqlite", FreshFile}),
                         testing::KindName);

TEST(SqliteStore, RefusesAFileThatIsNoStore) {
  TempDir dir;
  testing::WriteFile(dir.File("not.db"), std::string(4096, 'x'));
  std::string error;
  EXPECT_FALSE(Store::Open(dir.File("not.db"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Store::Open(dir.File("missing-folder/m.db"), &error));
  // Replicas are PostgreSQL's alone.
  EXPECT_FALSE(Store::Open(dir.File("m.db"), {"postgresql:///replica"}, &error));
  EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
}

// The statements with which stores were made before the schema had files of
// its own, byte for byte: such a store must open as it is.
constexpr const char* kFirstSchemaAsMade =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS bdhd (hash TEXT PRIMARY KEY, ed2k TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS qvod (hash TEXT PRIMARY KEY, link BLOB NOT NULL) WITHOUT ROWID;"
    "PRAGMA user_version=1;"
    "COMMIT;";

// The schema of the file at path as SQLite describes it, and its version.
std::string SchemaOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string described;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db,
        "SELECT 'version ' || user_version FROM pragma_user_version UNION ALL "
        "SELECT type || ' ' || name || ': ' || sql FROM sqlite_schema ORDER BY 1",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += std::string(values[0] ? values[0] : "NULL") + "\n";
          return 0;
        },
        &described, nullptr);
  }
  sqlite3_close(db);
  return described;
}

// A store made by an earlier program opens unchanged and is served as it
// is; a store made now has the same schema; a store of a later version than
// this program knows is refused and left alone.
TEST(SqliteStore, KeepsItsSchemaVersions) {
  TempDir dir;
  const std::string old_store = dir.File("old.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old_store.c_str(), &db), SQLITE_OK);
    const std::string fill = std::string("PRAGMA journal_mode=WAL;") + kFirstSchemaAsMade +
                             "INSERT INTO bdhd VALUES ('016E2D91F30162F17D6AE5B19F19F09C', "
                             "'0123456789ABCDEF0123456789ABCDEF');";
    ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string old_schema = SchemaOf(old_store);
  ASSERT_NE(old_schema.find("version 1\n"), std::string::npos) << old_schema;
  std::string error;
  {
    const std::unique_ptr<Store> store = Store::Open(old_store, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->FindEd2kHash("016E2D91F30162F17D6AE5B19F19F09C").value,
              "0123456789ABCDEF0123456789ABCDEF");
  }
  EXPECT_EQ(SchemaOf(old_store), old_schema);

  ASSERT_TRUE(Store::Open(dir.File("new.db"), &error)) << error;
  EXPECT_EQ(SchemaOf(dir.File("new.db")), old_schema);

  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old_store.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string newer_schema = SchemaOf(old_store);
  EXPECT_FALSE(Store::Open(old_store, &error));
  EXPECT_NE(error.find("the store has schema version 2, newer than this program knows (1)"),
            std::string::npos)
      << error;
  EXPECT_EQ(SchemaOf(old_store), newer_schema);
}

// A new store another process holds open (reading, so that it cannot be
// switched to write-ahead logging yet, or making it at the same moment) is
// waited for, under the busy time-out, rather than refused as locked.
TEST(Store, OpeningANewStoreWaitsOutAnotherProcessUsingIt) {
  TempDir dir;
  const std::string path = dir.File("m.db");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "CREATE TABLE t (x); BEGIN; SELECT * FROM t;", nullptr, nullptr, nullptr),
      SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  std::string error;
  const std::unique_ptr<Store> store = Store::Open(path, &error);
  release.join();
  sqlite3_close(other);
  EXPECT_TRUE(store) << error;

  // Several opening one new store at the same moment all get it.
  for (int round = 0; round < 10; ++round) {
    const std::string shared = dir.File("shared" + std::to_string(round) + ".db");
    std::atomic<int> ready{0};
    std::atomic<int> opened{0};
    std::vector<std::thread> openers;
    std::string why;
    std::mutex why_mutex;
    for (int i = 0; i < 6; ++i) {
      openers.emplace_back([&] {
        ++ready;
        while (ready < 6) std::this_thread::yield();
        std::string failed;
        if (Store::Open(shared, &failed)) {
          ++opened;
        } else {
          std::lock_guard lock(why_mutex);
          why = failed;
        }
      });
    }
    for (std::thread& t : openers) t.join();
    EXPECT_EQ(opened, 6) << why;
  }
}

}  // namespace
}  // namespace linkmill::services
