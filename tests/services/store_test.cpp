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
