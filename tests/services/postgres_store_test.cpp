// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL store against a real server of the test program's own: the
// tests every store passes, and what only a shared database has (a layout
// made once by instances that start together, replicas, a server that goes
// away and comes back).
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "services/postgres_cluster.h"
#include "services/store/store.h"
#include "services/store_cases.h"
#include "services/store_contents.h"

namespace linkmill::services {
namespace {

using testing::ImportAll;
using testing::SharedCluster;
using testing::StoreTest;

constexpr const char* kBdhdHash = "016E2D91F30162F17D6AE5B19F19F09C";
constexpr const char* kEd2kHash = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kOtherEd2kHash = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

std::string FreshDatabase(const std::string&, std::string* error) {
  const std::string name = SharedCluster().NewDatabase(error);
  return name.empty() ? name : SharedCluster().SocketUri(name);
}

INSTANTIATE_TEST_SUITE_P(Postgres, StoreTest,
                         ::testing::Values(testing::StoreKind{"postgres", FreshDatabase}),
                         testing::KindName);

// A fresh database for each test, named after it.
class PostgresStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    name_ = SharedCluster().NewDatabase(&error);
    ASSERT_FALSE(name_.empty()) << error;
    uri_ = SharedCluster().SocketUri(name_);
  }

  std::unique_ptr<Store> OpenOrFail(const std::vector<std::string>& replicas = {}) {
    std::string error;
    std::unique_ptr<Store> store = Store::Open(uri_, replicas, &error);
    EXPECT_TRUE(store) << error;
    return store;
  }

  std::string name_;
  std::string uri_;
};

// Instances that start at once on an empty database all come up: one makes
// the tables, the others wait for it and find them.
TEST_F(PostgresStore, InstancesStartingTogetherMakeTheTablesOnce) {
  constexpr int kInstances = 6;
  std::vector<std::unique_ptr<Store>> stores(kInstances);
  std::vector<std::string> errors(kInstances);
  std::vector<std::thread> starting;
  for (int i = 0; i < kInstances; ++i) {
    starting.emplace_back([&, i] { stores[i] = Store::Open(uri_, &errors[i]); });
  }
  for (std::thread& t : starting) t.join();
  for (int i = 0; i < kInstances; ++i) ASSERT_TRUE(stores[i]) << i << ": " << errors[i];
  std::string error;
  ASSERT_TRUE(ImportAll(*stores[0], {{MappingKind::kBdhd, kBdhdHash, kEd2kHash}}, &error)) << error;
  for (const auto& store : stores) EXPECT_EQ(store->FindEd2kHash(kBdhdHash).value, kEd2kHash);
}

// The layout carries its version; a store of a later layout is refused
// rather than misread.
TEST_F(PostgresStore, RefusesALayoutItDoesNotKnow) {
  ASSERT_TRUE(OpenOrFail());
  std::string error;
  ASSERT_TRUE(
      SharedCluster().Execute(name_, "SELECT 1 FROM linkmill_schema WHERE version = 1", &error))
      << error;
  ASSERT_TRUE(SharedCluster().Execute(name_, "UPDATE linkmill_schema SET version = 99", &error))
      << error;
  EXPECT_FALSE(Store::Open(uri_, &error));
  EXPECT_NE(error.find("schema version 99, newer than this program knows (1)"), std::string::npos)
      << error;
}

// A database made by an earlier program, with the statements it ran then,
// opens unchanged and is served as it is.
TEST_F(PostgresStore, OpensADatabaseMadeTheOldWayUnchanged) {
  std::string error;
  ASSERT_TRUE(SharedCluster().Execute(
      name_,
      "BEGIN;"
      "CREATE TABLE linkmill_schema (version integer NOT NULL);"
      "INSERT INTO linkmill_schema VALUES (0);"
      "CREATE TABLE bdhd (hash text COLLATE \"C\" PRIMARY KEY, ed2k text NOT NULL);"
      "CREATE TABLE qvod (hash text COLLATE \"C\" PRIMARY KEY, link bytea NOT NULL);"
      "UPDATE linkmill_schema SET version = 1;"
      "INSERT INTO bdhd VALUES ('016E2D91F30162F17D6AE5B19F19F09C', "
      "'0123456789ABCDEF0123456789ABCDEF');"
      "COMMIT",
      &error))
      << error;
  const std::unique_ptr<Store> store = OpenOrFail();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->FindEd2kHash(kBdhdHash).value, kEd2kHash);
  // Still one row, at version 1: nothing was made again or rewritten.
  ASSERT_TRUE(SharedCluster().Execute(
      name_,
      "DO $$ BEGIN IF (SELECT count(*) FROM linkmill_schema WHERE version = 1) <> 1 OR "
      "(SELECT count(*) FROM linkmill_schema) <> 1 THEN RAISE 'changed'; END IF; END $$",
      &error))
      << error;
}

// Lookups go to the replicas; imports and exports to the primary. A replica
// that cannot be reached leaves the lookups to the primary.
TEST_F(PostgresStore, LooksUpInTheReplicasAndWritesToThePrimary) {
  std::string error;
  const std::string replica = SharedCluster().NewDatabase(&error);
  ASSERT_FALSE(replica.empty()) << error;
  const std::string replica_uri = SharedCluster().SocketUri(replica);
  {
    auto replica_store = Store::Open(replica_uri, &error);
    ASSERT_TRUE(replica_store) << error;
    // The replica lags: it holds another answer than the primary.
    ASSERT_TRUE(
        ImportAll(*replica_store, {{MappingKind::kBdhd, kBdhdHash, kOtherEd2kHash}}, &error))
        << error;
  }
  auto store = OpenOrFail({replica_uri});
  ASSERT_TRUE(store);
  ASSERT_TRUE(ImportAll(*store, {{MappingKind::kBdhd, kBdhdHash, kEd2kHash}}, &error)) << error;
  EXPECT_EQ(store->FindEd2kHash(kBdhdHash).value, kOtherEd2kHash);
  auto primary = OpenOrFail();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->FindEd2kHash(kBdhdHash).value, kEd2kHash);

  auto unreachable_replica = OpenOrFail({SharedCluster().SocketUri("no_such_database")});
  ASSERT_TRUE(unreachable_replica);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(unreachable_replica->FindEd2kHash(kBdhdHash).value, kEd2kHash) << i;
  }
}

// A restart of the server cuts every connection the pool keeps. The first
// lookup after it finds its connection lost and asks again on a new one, the
// pool having dropped the other idle ones, which went the same way: no lookup
// fails, however many connections were idle.
TEST_F(PostgresStore, LookupsGoOnAcrossARestartOfTheServer) {
  struct Case {
    std::string name;
    // Uses the store so that connections are left idle in its pool.
    std::function<void(Store&)> use;
  };
  const std::vector<Case> cases = {
      {"one idle connection",
       [](Store& store) { EXPECT_EQ(store.FindEd2kHash(kBdhdHash).value, kEd2kHash); }},
      // An import's connection, an export's beside it and a lookup's inside
      // the export: three in use at once.
      {"three idle connections",
       [](Store& store) {
         std::string error;
         std::unique_ptr<Store::Import> import = store.BeginImport(&error);
         ASSERT_TRUE(import) << error;
         int visited = 0;
         EXPECT_TRUE(store.Export(
             [&](MappingKind, std::string_view, std::string_view) {
               ++visited;
               EXPECT_EQ(store.FindEd2kHash(kBdhdHash).value, kEd2kHash);
               return true;
             },
             &error))
             << error;
         EXPECT_EQ(visited, 1);
       }},
  };
  for (const Case& c : cases) {
    auto store = OpenOrFail();
    ASSERT_TRUE(store) << c.name;
    std::string error;
    ASSERT_TRUE(ImportAll(*store, {{MappingKind::kBdhd, kBdhdHash, kEd2kHash}}, &error)) << error;
    c.use(*store);
    ASSERT_TRUE(SharedCluster().Stop(&error)) << error;
    ASSERT_TRUE(SharedCluster().Start(&error)) << error;
    for (int i = 0; i < 3; ++i) {
      const LookupResult found = store->FindEd2kHash(kBdhdHash);
      EXPECT_EQ(found.status, LookupStatus::kFound)
          << c.name << ", lookup " << i << " after the restart: " << found.error;
      EXPECT_EQ(found.value, kEd2kHash) << c.name << ", lookup " << i;
    }
  }
}

TEST_F(PostgresStore, SaysWhyWhenTheServerCannotBeReached) {
  std::string error;
  EXPECT_FALSE(Store::Open(SharedCluster().SocketUri("no_such_database"), &error));
  EXPECT_NE(error.find("no_such_database"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace linkmill::services
