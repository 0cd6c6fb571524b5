// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/store_name.h"

#include <gtest/gtest.h>

namespace linkmill::services {
namespace {

TEST(StoreName, TellsUrisFromFilesAndHidesPasswords) {
  // Each case gives a --db value, whether IsPostgresUri takes it, and the name ShownStoreName
  // gives for it.
  const struct {
    const char* db;
    bool postgres;
    const char* shown;
  } cases[] = {
      {"/home/me/.local/share/linkmill/mappings.db", false,
       "/home/me/.local/share/linkmill/mappings.db"},
      {"postgresql.db", false, "postgresql.db"},
      {"postgresql:/db", false, "postgresql:/db"},
      {"postgresql://db.example.net/linkmill", true, "postgresql://db.example.net/linkmill"},
      {"postgres://user@db/linkmill", true, "postgres://user@db/linkmill"},
      {"postgresql://user:s3cret@db:5433/linkmill?sslmode=require", true,
       "postgresql://user:***@db:5433/linkmill?sslmode=require"},
      {"postgresql://user:p@ss@db/linkmill", true, "postgresql://user:***@db/linkmill"},
      {"postgresql:///linkmill?user=me&password=s3cret&sslmode=disable", true,
       "postgresql:///linkmill?user=me&password=***&sslmode=disable"},
      {"postgresql:///linkmill?password=s3cret", true, "postgresql:///linkmill?password=***"},
      {"postgresql://db?oldpassword=x", true, "postgresql://db?oldpassword=x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPostgresUri(c.db), c.postgres) << c.db;
    EXPECT_EQ(ShownStoreName(c.db), c.shown) << c.db;
  }
}

}  // namespace
}  // namespace linkmill::services
