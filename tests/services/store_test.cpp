// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace linkmill::services
