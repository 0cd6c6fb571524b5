// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store_cases.h"

#include <atomic>
#include <thread>
#include <vector>

#include "links/bulk_lines.h"
#include "services/raw_http.h"
#include "services/server.h"
#include "services/store_contents.h"

namespace linkmill::services::testing {

void StoreTest::SetUp() {
  std::string error;
  db_ = GetParam().fresh(dir_.File("m.db"), &error);
  ASSERT_FALSE(db_.empty()) << error;
}

std::unique_ptr<Store> StoreTest::OpenOrFail() {
  std::string error;
  std::unique_ptr<Store> store = Store::Open(db_, &error);
  EXPECT_TRUE(store) << error;
  return store;
}

std::string KindName(const ::testing::TestParamInfo<StoreKind>& info) { return info.param.name; }

void PrintTo(const StoreKind& kind, std::ostream* out) { *out << kind.name; }

namespace {

constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kOtherEd2kHash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
constexpr const char* kQvodHash = "EB2F5E6BE05074D8D2229C9B778D1CFA618E4421";
// The name is GBK for 中文.rmvb.
const std::string kLink = "bdhd://161941792|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|\xD6\xD0\xCE\xC4.rmvb";

std::vector<Mapping> OneOfEach() {
  return {{MappingKind::kBdhd, kBdhdHash, kEd2kHash}, {MappingKind::kQvod, kQvodHash, kLink}};
}

TEST_P(StoreTest, FindsWhatWasImportedAndNothingElse) {
  auto store = OpenOrFail();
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

// Whatever bytes an answer holds come back as they were, from a lookup and
// from an export: the escapes of a bulk load (backslash, tab, line ends),
// GBK characters whose second byte is a backslash (兀 is 81 5C) and bytes
// that are no UTF-8.
TEST_P(StoreTest, KeepsEveryByteOfAnAnswer) {
  auto store = OpenOrFail();
  ASSERT_TRUE(store);
  const std::string link =
      "bdhd://1|" + std::string(32, 'A') + "|\x81\x5C\\N\\\\x41\t\r\n\b\f\v\x7F\xFF\x80 end.rmvb";
  const Mapping odd = {MappingKind::kQvod, kQvodHash, link};
  std::string error;
  ASSERT_TRUE(ImportAll(*store, {odd}, &error)) << error;
  EXPECT_EQ(store->FindBdhdLink(kQvodHash).value, link);
  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*store, &all, &error)) << error;
  EXPECT_EQ(all, std::vector<Mapping>{odd});
}

TEST_P(StoreTest, ImportUpdatesAKnownKeyAndKeepsDataAcrossReopening) {
  std::string error;
  {
    auto store = OpenOrFail();
    ASSERT_TRUE(store);
    ASSERT_TRUE(ImportAll(*store, OneOfEach(), &error)) << error;
    ASSERT_TRUE(ImportAll(*store, {{MappingKind::kBdhd, kBdhdHash, kOtherEd2kHash}}, &error))
        << error;
  }
  auto reopened = OpenOrFail();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->FindEd2kHash(kBdhdHash).value, kOtherEd2kHash);
  EXPECT_EQ(reopened->FindBdhdLink(kQvodHash).value, kLink);
  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*reopened, &all, &error)) << error;
  EXPECT_EQ(all.size(), 2u);
}

// Within one import the changes take effect in order: the last answer of a
// key that comes twice wins, and a removal sees what was put before it.
TEST_P(StoreTest, AppliesTheChangesOfAnImportInOrder) {
  auto store = OpenOrFail();
  ASSERT_TRUE(store);
  std::string error;
  const std::string removed_key(32, 'B');
  std::unique_ptr<Store::Import> import = store->BeginImport(&error);
  ASSERT_TRUE(import) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, kBdhdHash, kEd2kHash}, &error)) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, kBdhdHash, kOtherEd2kHash}, &error)) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, removed_key, kEd2kHash}, &error)) << error;
  bool removed = false;
  ASSERT_TRUE(import->Remove({MappingKind::kBdhd, removed_key, kEd2kHash}, &removed, &error))
      << error;
  EXPECT_TRUE(removed);
  // A removal whose answer differs leaves the key.
  ASSERT_TRUE(import->Remove({MappingKind::kBdhd, kBdhdHash, kEd2kHash}, &removed, &error))
      << error;
  EXPECT_FALSE(removed);
  ASSERT_TRUE(import->Put({MappingKind::kQvod, kQvodHash, kLink}, &error)) << error;
  ASSERT_TRUE(import->Commit(&error)) << error;

  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*store, &all, &error)) << error;
  EXPECT_EQ(all, (std::vector<Mapping>{{MappingKind::kBdhd, kBdhdHash, kOtherEd2kHash},
                                       {MappingKind::kQvod, kQvodHash, kLink}}));
}

TEST_P(StoreTest, ExportListsEveryMappingOrderedByKey) {
  auto store = OpenOrFail();
  ASSERT_TRUE(store);
  const Mapping qvod = {MappingKind::kQvod, kQvodHash, kLink};
  const Mapping b = {MappingKind::kBdhd, "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", kEd2kHash};
  const Mapping a = {MappingKind::kBdhd, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", kEd2kHash};
  const Mapping digits = {MappingKind::kBdhd, "99999999999999999999999999999999", kEd2kHash};
  std::string error;
  ASSERT_TRUE(ImportAll(*store, {qvod, b, a, digits}, &error)) << error;
  std::vector<Mapping> all;
  ASSERT_TRUE(ExportAll(*store, &all, &error)) << error;
  EXPECT_EQ(all, (std::vector<Mapping>{digits, a, b, qvod}));

  // A visitor that stops ends the export with a reason.
  int visited = 0;
  EXPECT_FALSE(store->Export(
      [&](MappingKind, std::string_view, std::string_view) { return ++visited < 2; }, &error));
  EXPECT_EQ(visited, 2);
  EXPECT_FALSE(error.empty());
  // The store is still there for the next one.
  all.clear();
  ASSERT_TRUE(ExportAll(*store, &all, &error)) << error;
  EXPECT_EQ(all.size(), 4u);
}

// An import holds the write lock until it commits. Opening the store (as
// serve and export do in other processes), lookups and an export go on beside
// it and see what was committed before; an import dropped before its commit
// leaves nothing behind.
TEST_P(StoreTest, ReadsBesideAnImportThatWritesAndKeepsNothingOfADroppedOne) {
  auto store = OpenOrFail();
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(ImportAll(*store, OneOfEach(), &error)) << error;
  const std::string added(32, 'F');
  std::unique_ptr<Store::Import> import = store->BeginImport(&error);
  ASSERT_TRUE(import) << error;
  ASSERT_TRUE(import->Put({MappingKind::kBdhd, added, kEd2kHash}, &error)) << error;

  auto reader = OpenOrFail();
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
TEST_P(StoreTest, AnswersConcurrentLookupsDuringAnImport) {
  auto store = OpenOrFail();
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

// The answer a single GET gave, as the status word of a bulk line.
std::string StatusWordOf(const RawResponse& get) {
  if (get.status == 200) return "found";
  if (get.status == 404) return "unknown";
  if (get.status == 400 || get.status == 414) return "malformed";
  return "status " + std::to_string(get.status);
}

// Every key asked in bulk gets the answer its own GET gets, key for key and
// in the order asked: the same found value, the same unknown, the same
// malformed; a key asked twice is answered twice.
TEST_P(StoreTest, BulkAnswersEqualTheGetAnswers) {
  auto store = OpenOrFail();
  ASSERT_TRUE(store);
  const std::string other_hash(32, 'C');
  const std::string link_hash = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  const std::string percent_link = "bdhd://1|" + std::string(32, 'D') + "|100%.rmvb";
  std::string error;
  std::vector<Mapping> mappings = OneOfEach();
  mappings.push_back({MappingKind::kBdhd, other_hash, kOtherEd2kHash});
  mappings.push_back({MappingKind::kQvod, link_hash, percent_link});
  ASSERT_TRUE(ImportAll(*store, mappings, &error)) << error;
  Server server(*store);
  std::string bind_error;
  const int port = server.Bind("127.0.0.1", 0, &bind_error).value_or(-1);
  ASSERT_GT(port, 0) << bind_error;
  std::thread serving([&] {
    std::string ignored;
    server.Run(&ignored);
  });

  const std::string hash = kBdhdHash;
  const std::string lower = "016e2d91f30162f17d6ae5b19f19f09c";
  const std::string qvod = kQvodHash;
  struct Table {
    std::string path;
    std::string get_prefix;
    std::vector<std::string> keys;  // each as its GET parameter
  };
  const std::vector<Table> tables = {
      {"/f2e",
       "/f2e?ID=",
       {hash, lower, other_hash, std::string(32, 'E'), hash, hash.substr(1), hash + "0",
        hash.substr(1) + "G", "", hash + "&ID=" + hash, "%27%20OR%201=1;DROP%20TABLE%20bdhd;--",
        hash.substr(1) + "%", "%00" + hash.substr(1), "%30" + hash.substr(1)}},
      {"/queryfid",
       "/queryfid?type=str&url=",
       {"qvod://1%7C" + qvod + "%7Cx.rmvb", "qvod://1|" + qvod + "|x.rmvb",
        "qvod://9%7C" + link_hash + "%7C%D6%D0%CE%C4.rmvb", "qvod://1%7C" + qvod + "%7Cx%ZZ.rmvb",
        "qvod://1%7C" + std::string(40, 'F') + "%7Cx.rmvb", "qvod://1%7C" + qvod + "0%7Cx.rmvb",
        "bdhd://1%7C" + qvod + "%7Cx.rmvb", "qvod://1%7C%27%20OR%201=1--%7Cx.rmvb", ""}},
  };
  for (const Table& table : tables) {
    std::string body;
    for (const std::string& key : table.keys) body += key + "\n";
    const RawResponse bulk = RawPost(port, table.path, body);
    ASSERT_EQ(bulk.status, 200) << table.path << ": " << bulk.body;
    const std::optional<std::vector<BulkAnswer>> answers = ParseBulkAnswers(bulk.body);
    ASSERT_TRUE(answers) << table.path << ": " << bulk.body;
    ASSERT_EQ(answers->size(), table.keys.size()) << table.path;
    for (std::size_t i = 0; i < table.keys.size(); ++i) {
      const BulkAnswer& answer = (*answers)[i];
      const RawResponse get = RawGet(port, table.get_prefix + table.keys[i]);
      const char* words[] = {"found", "unknown", "malformed"};
      EXPECT_EQ(answer.key, table.keys[i]) << table.path << " line " << i;
      EXPECT_EQ(words[static_cast<int>(answer.status)], StatusWordOf(get))
          << table.path << " " << table.keys[i];
      if (answer.status == BulkStatus::kFound) {
        EXPECT_EQ(answer.value, get.body) << table.path << " " << table.keys[i];
      }
    }
  }
  server.Stop();
  serving.join();
}

}  // namespace
}  // namespace linkmill::services::testing
