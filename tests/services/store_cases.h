// SPDX-License-Identifier: GPL-3.0-or-later
// The behaviour every kind of store shares, as tests that run on each: the
// SQLite file in services_test, PostgreSQL in services_postgres_test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "services/store/store.h"
#include "services/temp_dir.h"

namespace linkmill::services::testing {

struct StoreKind {
  const char* name;
  // What --db names for a fresh, empty store; file is a free path in the
  // test's own folder. Empty, with the reason in *error, when there is none.
  std::string (*fresh)(const std::string& file, std::string* error);
};

class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override;
  // A new Store on the test's store, or null after failing the test.
  std::unique_ptr<Store> OpenOrFail();

  TempDir dir_;
  std::string db_;
};

// Names the instances of the tests after their kind of store, and shows it so.
std::string KindName(const ::testing::TestParamInfo<StoreKind>& info);
void PrintTo(const StoreKind& kind, std::ostream* out);

}  // namespace linkmill::services::testing
