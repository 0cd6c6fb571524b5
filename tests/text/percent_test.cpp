// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/percent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

TEST(DecodePercentTest, Table) {
  using std::nullopt;
  struct Case {
    std::string in;
    std::optional<std::string> keep, refuse;  // with StrayPercent::kKeep and kRefuse
  };
  const Case cases[] = {
      {"", "", ""},
      {"a%7Cb%7cc", "a|b|c", "a|b|c"},
      {"a+b", "a+b", "a+b"},
      {"%D6%D0", "\xD6\xD0", "\xD6\xD0"},
      {"100%25", "100%", "100%"},
      {"%2541", "%41", "%41"},  // decoded once only
      {"%", "%", nullopt},
      {"%4", "%4", nullopt},
      {"a%4g", "a%4g", nullopt},
      {"%zz%41", "%zzA", nullopt},
      {"%%41", "%A", nullopt},
      // The zero byte: its escape stands for nothing; a raw one stays.
      {"%00", "", ""},
      {"a%00b", "ab", "ab"},
      {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
      {"%FF%80", "\xFF\x80", "\xFF\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodePercent(c.in, StrayPercent::kKeep), c.keep) << Show(c.in);
    EXPECT_EQ(DecodePercent(c.in, StrayPercent::kRefuse), c.refuse) << Show(c.in);
  }
}

}  // namespace
}  // namespace linkmill
