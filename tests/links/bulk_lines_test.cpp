// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/bulk_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace linkmill {
namespace {

TEST(BulkLinesTest, KeyLinesOfABody) {
  const struct {
    std::string body;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"a\rb\n", {"a\rb"}},  // only a CR before the LF ends a line
  };
  for (const auto& c : cases) EXPECT_EQ(BulkKeyLines(c.body), c.want) << c.body;
}

// Whatever bytes a key or an answer holds, its line holds no TAB or line end
// of its own and reads back as it was.
TEST(BulkLinesTest, AnswerLinesKeepEveryByteApart) {
  std::string odd = "a\tb\r\nc%7C%\x01\x7F\xD6\xD0|";
  odd += '\0';
  const std::vector<BulkAnswer> given = {
      {BulkStatus::kFound, "KEY", odd},
      {BulkStatus::kUnknown, odd, ""},
      {BulkStatus::kMalformed, "", "why"},
  };
  std::string body;
  for (const BulkAnswer& a : given) body += BulkAnswerLine(a.status, a.key, a.value);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 3);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\t'), 6);
  const auto read = ParseBulkAnswers(body);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ((*read)[i].status, given[i].status) << i;
    EXPECT_EQ((*read)[i].key, given[i].key) << i;
    EXPECT_EQ((*read)[i].value, given[i].value) << i;
  }
}

TEST(BulkLinesTest, AnswersThatAreNoBulkAnswer) {
  const std::string bodies[] = {
      "found\tK\tV",             // cut before its line end
      "found\tK\n",              // no value field
      "maybe\tK\tV\n",           // no status of ours
      "found\tK\tV\tW\n",        // a TAB too many
      "found\tK\tV%4\n",         // a broken escape
      "found\tK\tV%GG\n",        //
      "FOUND\tK\tV\n",           // status words are exact
      "found\tK\tV\r\n",         // a raw CR is no part of a value
      "\n",                      //
  };
  for (const std::string& body : bodies) EXPECT_FALSE(ParseBulkAnswers(body)) << body;
  EXPECT_EQ(ParseBulkAnswers("")->size(), 0u);
}

TEST(BulkLinesTest, KeysEscapeWhatALineOrTheServicesWouldReadOtherwise) {
  const struct {
    std::string key;
    std::string want;
  } cases[] = {
      {"016E2D91F30162F17D6AE5B19F19F09C", "016E2D91F30162F17D6AE5B19F19F09C"},
      {"qvod://1|AB|\xD6\xD0 x%7C.rmvb", "qvod://1%7CAB%7C%D6%D0%20x%257C.rmvb"},
      {"a\tb\r\n", "a%09b%0D%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeBulkKey(c.key), c.want) << c.key;
}

}  // namespace
}  // namespace linkmill
