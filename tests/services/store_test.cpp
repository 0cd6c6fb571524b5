// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "services/store_contents.h"
#include "services/temp_dir.h"

namespace linkmill::services {
namespace {

using testing::ExportAll;
using testing::ImportAll;
using testing::TempDir;

constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kQvodHash = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
// The name is GBK for 中文.rmvb.
const std::string kLink = "bdhd://161941792|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|\xD6\xD0\xCE\xC4.rmvb";

std::vector<Mapping> OneOfEach() {
  return {{MappingKind::kBdhd, kBdhdHash, kEd2kHash}, {MappingKind::kQvod, kQvodHash, kLink}};
}

std::unique_ptr<Store> OpenOrFail(const std::string& path) {
  std::string error;
  std::unique_ptr<Store> store = Store::Open(path, &error);
  EXPECT_TRUE(store) << error;
  return store;
}

TEST(Store, FindsWhatWasImportedAndNothingElse) {
  TempDir dir;
  auto store = OpenOrFail(dir.File("m.db"));
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(ImportAll(*store, OneOfEach(), &error)) << error;

  LookupResult ed2k = store->FindEd2kHash(kBdhdHash);
  EXPECT_EQ(ed2k.status, LookupStatus::kFound);
  EXPECT_EQ(ed2k.value, kEd2kHash);
  LookupResult link = store->FindBdhdLink(kQvodHash);
  EXPECT_EQ(link.status, LookupStatus::kFound);
  EXPECT_EQ(link.value, kLink);  // GBK bytes unchanged

  EXPECT_EQ(store->FindEd2kHash(std::string(kBdhdHash, 31) + "0").status, LookupStatus::kUnknown);
  // The tables are separate: a bdhd hash is no qvod key and the other way round.
  EXPECT_EQ(store->FindBdhdLink(kBdhdHash).status, LookupStatus::kUnknown);
  EXPECT_EQ(store->FindEd2kHash(kQvodHash).status, LookupStatus::kUnknown);
}

TEST(Store, ImportUpdatesAKnownKeyAndKeepsDataAcrossReopening) {
  TempDir dir;
  std::string error;
  {
    auto store = OpenOrFail(dir.File("m.db"));
    ASSERT_TRUE(store);
    ASSERT_TRUE(ImportAll(*store, OneOfEach(), &error)) << error;
    ASSERT_TRUE(ImportAll(
        *store, {{MappingKind::kBdhd, kBdhdHash, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}}, &error))
        << error;
  }
  auto reopened = OpenOrFail(dir.File("m.db"));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->FindEd2kHash(kBdhdHash).value, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  EXPECT_EQ(reopened->FindBdhdLink(kQvodHash).value, kLink);
  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*reopened, &all, &error)) << error;
  EXPECT_EQ(all.size(), 2u);
}

TEST(Store, ExportListsEveryMappingOrderedByKey) {
  TempDir dir;
  auto store = OpenOrFail(dir.File("m.db"));
  ASSERT_TRUE(store);
  const Mapping qvod = {MappingKind::kQvod, kQvodHash, kLink};
  const Mapping b = {MappingKind::kBdhd, "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", kEd2kHash};
  const Mapping a = {MappingKind::kBdhd, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", kEd2kHash};
  std::string error;
  ASSERT_TRUE(ImportAll(*store, {qvod, b, a}, &error)) << error;
  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*store, &all, &error)) << error;
  EXPECT_EQ(all, (std::vector<Mapping>{a, b, qvod}));
}

TEST(Store, RefusesAFileThatIsNoStore) {
  TempDir dir;
  testing::WriteFile(dir.File("not.db"), std::string(4096, 'x'));
  std::string error;
  EXPECT_FALSE(Store::Open(dir.File("not.db"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Store::Open(dir.File("missing-folder/m.db"), &error));
}

// An import holds the write lock until it commits. Opening the store (as
// serve and export do in other processes), lookups and an export go on beside
// it and see what was committed before; an import dropped before its commit
// leaves nothing behind.
TEST(Store, ReadsBesideAnImportThatWritesAndKeepsNothingOfADroppedOne) {
  TempDir dir;
  auto store = OpenOrFail(dir.File("m.db"));
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(ImportAll(*store, OneOfEach(), &error)) << error;
  const std::string added(32, 'F');
  std::unique_ptr<Store::Import> import = store->BeginImport(&error);
  ASSERT_TRUE(import) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, added, kEd2kHash}, &error)) << error;

  auto reader = OpenOrFail(dir.File("m.db"));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->FindEd2kHash(kBdhdHash).value, kEd2kHash);
  EXPECT_EQ(reader->FindEd2kHash(added).status, LookupStatus::kUnknown);
  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*reader, &all, &error)) << error;
  EXPECT_EQ(all, OneOfEach());

  import.reset();
  EXPECT_EQ(reader->FindEd2kHash(added).status, LookupStatus::kUnknown);
  import = store->BeginImport(&error);
  ASSERT_TRUE(import) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, added, kEd2kHash}, &error)) << error;
  ASSERT_TRUE(import->Commit(&error)) << error;
  EXPECT_EQ(reader->FindEd2kHash(added).status, LookupStatus::kFound);
}

// Many threads look up while another imports: every lookup finds its key, and
// none fails for a busy or shared connection.
TEST(Store, AnswersConcurrentLookupsDuringAnImport) {
  TempDir dir;
  auto store = OpenOrFail(dir.File("m.db"));
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(ImportAll(*store, OneOfEach(), &error)) << error;

  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (store->FindEd2kHash(kBdhdHash).value != kEd2kHash) ++wrong;
        if (store->FindBdhdLink(kQvodHash).value != kLink) ++wrong;
      }
    });
  }
  std::vector<Mapping> more;
  for (int i = 0; i < 1000; ++i) {
    char key[33];
    std::snprintf(key, sizeof key, "%032X", i);
    more.push_back({MappingKind::kBdhd, key, kEd2kHash});
  }
  bool imported = ImportAll(*store, more, &error);
  for (std::thread& t : readers) t.join();
  EXPECT_TRUE(imported) << error;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(store->FindEd2kHash("000000000000000000000000000003E7").status, LookupStatus::kFound);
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
