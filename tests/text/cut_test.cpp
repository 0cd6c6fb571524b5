// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace linkmill {
namespace {

// These extremes check that the count and position arithmetic cannot overflow: TextLeft("abc",
// kMax64) must still give the whole text, and TextLeft with kMin64 must give empty text.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// Positions are 1-based and counted in bytes. TextMid("abc", 2, 5) starts at 'b' and stops at the
// end, giving "bc". A start of 0 or below, or past the last byte, gives empty text. So does a
// count of 0. The case that splits a character takes bytes 2 and 3 even though they belong to two
// different two-byte characters.
TEST(TextCutTest, LeftRightMid) {
  struct Case {
    const char* name;
    Text got, want;
  };
  // BlankText yields empty text both for a negative count and for kMax64.
  const Case cases[] = {
      {"Left 0", TextLeft("abc", 0), ""},
      {"Left 2", TextLeft("abc", 2), "ab"},
      {"Left 9", TextLeft("abc", 9), "abc"},
      {"Left max", TextLeft("abc", kMax64), "abc"},
      {"Left min", TextLeft("abc", kMin64), ""},
      {"Right -1", TextRight("abc", -1), ""},
      {"Right 2", TextRight("abc", 2), "bc"},
      {"Right max", TextRight("abc", kMax64), "abc"},
      {"Mid 0,2", TextMid("abc", 0, 2), ""},
      {"Mid 2,5", TextMid("abc", 2, 5), "bc"},
      {"Mid 3,1", TextMid("abc", 3, 1), "c"},
      {"Mid 4,1", TextMid("abc", 4, 1), ""},
      {"Mid 1,0", TextMid("abc", 1, 0), ""},
      {"Mid -5,9", TextMid("abc", -5, 9), ""},
      {"Mid 2,max", TextMid("abc", 2, kMax64), "bc"},
      {"Mid max,1", TextMid("abc", kMax64, 1), ""},
      {"Mid min,min", TextMid("abc", kMin64, kMin64), ""},
      {"Mid splits a character", TextMid("\xD6\xD0\xCE\xC4", 2, 2), "\xD0\xCE"},
      {"Concat", ConcatText({"a", "", "bc", ""}), "abc"},
      {"Concat none", ConcatText({}), ""},
      {"Blank 3", BlankText(3), "   "},
      {"Blank 0", BlankText(0), ""},
      {"Blank -1", BlankText(-1), ""},
      {"Blank max", BlankText(kMax64), ""},
  };
  // The case name is streamed with each check, so a failure says which row broke.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(TextLength(""), 0);
  // The literal is split so that "a" is not read as part of the \xD0 escape. The expected 3 is two
  // bytes plus one, so TextLength counts bytes, not characters.
  EXPECT_EQ(TextLength("\xD6\xD0"
                       "a"),
            3);
}

}  // namespace
}  // namespace linkmill
