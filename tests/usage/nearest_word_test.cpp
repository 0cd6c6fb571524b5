// SPDX-License-Identifier: GPL-3.0-or-later
#include "usage/nearest_word.h"

#include <gtest/gtest.h>

namespace linkmill::usage {
namespace {

// Each pair is checked both ways round, so the distance must not depend on order. "ca" to "abc"
// must give 3 and not 2: a swapped pair counts as one edit but is not edited again after the swap.
TEST(EditDistance, CountsSwapsAsOneEdit) {
  struct Case {
    std::string a, b;
    std::size_t want;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"filter", "filter", 0},
      {"fitler", "filter", 1},  // neighbours swapped
      {"filer", "filter", 1},   // one left out
      {"filters", "filter", 1},
      {"xilter", "filter", 1},
      {"ca", "abc", 3},
      {"export", "import", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

// A candidate is offered only when the word is near it for its length. "ab" is one edit from "ax"
// yet gets nothing, and "forget" is five edits short of "forget-demo". Among candidates the fewest
// edits win ("abcdex" over "abcdxx"), and on equal distance the one listed first wins.
TEST(NearestWord, SuggestsOnlyASlipOfTheFingers) {
  const std::vector<std::string> commands = {"filter", "analyze", "convert"};
  const std::vector<std::string> services = {"import", "export", "forget-demo"};
  struct Case {
    std::string word;
    std::vector<std::string> candidates;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"fitler", commands, "filter"},
      {"anaylze", commands, "analyze"},
      {"conver", commands, "convert"},
      {"exprot", services, "export"},
      {"forget", services, std::nullopt},  // five bytes short of forget-demo
      {"frobnicate", commands, std::nullopt},
      {"", commands, std::nullopt},
      {"ab", {"ax"}, std::nullopt},  // one edit is half of a two-byte word
      {"abcdef", {"abcdxx", "abcdex"}, "abcdex"},
      {"abcdef", {"abcdeg", "abcdex"}, "abcdeg"},  // a tie goes to the first
  };
  for (const Case& c : cases) EXPECT_EQ(NearestWord(c.word, c.candidates), c.want) << c.word;
}

}  // namespace
}  // namespace linkmill::usage
