// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/schema.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace linkmill::services {
namespace {

// Both drivers version their schema this one way: the steps after the
// version found, in order, then the version reached; nothing for a database
// already there; a refusal, with nothing run, for a version no step made.
TEST(UpgradeSchemaTest, AppliesTheStepsAfterTheVersionFoundInOrder) {
  constexpr std::string_view kSteps[] = {"one", "two", "three"};
  const struct {
    std::string name;
    int found;
    std::string failing;  // the step that fails; empty: none
    std::vector<std::string> want_run;
    int want_recorded;  // -1: nothing recorded
    std::string want_error;
  } cases[] = {
      {"new", 0, "", {"one", "two", "three"}, 3, ""},
      {"one behind the other", 1, "", {"two", "three"}, 3, ""},
      {"current", 3, "", {}, -1, ""},
      {"newer",
       4,
       "",
       {},
       -1,
       "the store has schema version 4, newer than this program knows (3): it needs a newer "
       "linkmill-services"},
      {"negative", -1, "", {}, -1, "the store has schema version -1, which no version has"},
      {"a step fails",
       0,
       "two",
       {"one", "two"},
       -1,
       "cannot bring the store to schema version 2: two failed"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> run;
    int recorded = -1;
    const SchemaChange change{
        [&](std::string_view sql, std::string* why) {
          run.emplace_back(sql);
          if (sql != c.failing) return true;
          *why = std::string(sql) + " failed";
          return false;
        },
        [&](int version, std::string*) {
          recorded = version;
          return true;
        },
    };
    std::string error;
    EXPECT_EQ(UpgradeSchema(c.found, kSteps, change, &error), c.want_error.empty()) << c.name;
    EXPECT_EQ(run, c.want_run) << c.name;
    EXPECT_EQ(recorded, c.want_recorded) << c.name;
    EXPECT_EQ(error, c.want_error) << c.name;
  }
}

}  // namespace
}  // namespace linkmill::services
