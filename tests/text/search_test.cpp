// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "support/literal_text.h"
#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::NaiveFind;
using testing::NaiveReplace;
using testing::Show;

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

TEST(FindTextTest, Table) {
  struct Case {
    std::string t, s;
    std::int64_t start;
    bool ignore_case;
    std::int32_t want;
  };
  const Case cases[] = {
      {"abcabc", "c", 4, false, 6},
      {"abcabc", "c", 1, false, 3},
      {"abcabc", "c", 0, false, 3},
      {"abcabc", "c", -5, false, 3},
      {"abcabc", "c", kMin64, false, 3},
      {"abcabc", "c", 7, false, -1},
      {"abcabc", "c", kMax64, false, -1},
      {"abc", "", 2, false, 1},
      {"abc", "", 4, false, -1},
      {"", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"ab", "abc", 1, false, -1},
      {"SRC=", "src=", 1, true, 1},
      {"SRC=", "src=", 1, false, -1},
      // Only the 26 ASCII letters fold.
      {"[", "{", 1, true, -1},
      // Both ends of the alphabet fold, and the bytes just beside them do not.
      {"xyZ", "z", 1, true, 3},
      {"xyz", "Z", 1, true, 3},
      {"aA", "A", 1, true, 1},
      {"@", "`", 1, true, -1},
      {"`", "@", 1, true, -1},
      {"{", "[", 1, true, -1},
      {"\xC1", "\xE1", 1, true, -1},
      // Full-width comma A3 AC, then ideographic full stop A1 A3: a one-byte
      // search for A1 matches the lead byte of the full stop, not the A1
      // hidden nowhere else.
      {"\xA3\xAC\xA1\xA3", "\xA1", 1, false, 3},
      // The second byte 0x62 ("b") and 0x5C ("\") of a two-byte character is
      // never a match; the same byte as a character of its own is.
      {"\xB0\x62", "b", 1, false, -1},
      {"\xB0\x62"
       "b",
       "b", 1, false, 3},
      {"\x95\x5C", "\\", 1, false, -1},
      {"\x95\x5C\\u", "\\u", 1, true, 3},
      {"\xB0\x41", "a", 1, true, -1},
      // A start on a second byte makes it a character start.
      {"\xB0\x62", "b", 2, false, 2},
      {"\xB0\xB0\x62", "\xB0\x62", 2, false, 2},
      {"\xB0\xB0\x62", "\xB0\x62", 1, false, -1},
      // A long run of one-byte characters before a character that hides a bar.
      {"0123456789abcdef\xB0|x|", "|", 1, false, 20},
      {"0123456789abcdef\xB0|x|", "|", 18, false, 18},
      // The lead bytes run from 0x80 to 0xFF, both ends included; 0x7F leads nothing.
      {"\x80|x|", "|", 1, false, 4},
      {"\xFF|x|", "|", 1, false, 4},
      {"\x7F|x|", "|", 1, false, 2},
      // A dangling lead byte is compared, then ends the walk.
      {"ab\xA1", "\xA1", 1, false, 3},
      {"ab\xA1",
       "\xA1"
       "x",
       1, false, -1},
      // A prefix of the search text repeats: the match after a near miss.
      {"aaabaaaab", "aaaab", 1, false, 5},
      {"abababac", "ababac", 1, false, 3},
      {"xAbAbAc", "ABAC", 1, true, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.t, c.s, c.start, c.ignore_case), c.want)
        << "FindText(" << Show(c.t) << ", " << Show(c.s) << ", " << c.start << ", " << c.ignore_case
        << ")";
  }
  EXPECT_EQ(FindText("abcabc", "c"), 3);
}

TEST(FindTextTest, AgreesWithCharacterWalk) {
  // Few distinct bytes, lead bytes among them, so matches, near misses and
  // matches on second bytes are frequent.
  const char alphabet[] = {'a', 'A', 'z', 'Z', 'b', '|', '\\', '\xB0', '\xA1'};
  std::mt19937 rng(7);
  auto random_text = [&](std::size_t max_len) {
    std::string t(rng() % (max_len + 1), 'a');
    for (char& c : t) c = alphabet[rng() % sizeof alphabet];
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string t = random_text(24);
    const std::string s = random_text(4);
    const std::string r = random_text(3);
    const std::int64_t start = static_cast<std::int64_t>(rng() % 28) - 2;
    const bool fold = rng() % 2 == 0;
    ASSERT_EQ(FindText(t, s, start, fold), NaiveFind(t, s, start, fold))
        << "FindText(" << Show(t) << ", " << Show(s) << ", " << start << ", " << fold << ")";
    ASSERT_EQ(ReplaceText(t, s, r, !fold), NaiveReplace(t, s, r, !fold))
        << "ReplaceText(" << Show(t) << ", " << Show(s) << ", " << Show(r) << ", " << !fold << ")";
    if (!s.empty() && r.size() == s.size()) {
      std::string in_place = t;
      ReplaceTextInPlace(in_place, s, r, !fold);
      ASSERT_EQ(in_place, NaiveReplace(t, s, r, !fold))
          << "ReplaceTextInPlace(" << Show(t) << ", " << Show(s) << ", " << Show(r) << ", " << !fold
          << ")";
    }
    // FindIn: 0-based, within t[from, end), from counted as a character start.
    const std::size_t from = rng() % 26;
    const std::size_t end = rng() % 28;
    const std::string_view within = std::string_view(t).substr(0, end);
    const std::int32_t want =
        s.empty() || from >= within.size()
            ? -1
            : NaiveFind(within, s, static_cast<std::int64_t>(from) + 1, false);
    if (!s.empty()) {
      ASSERT_EQ(FindIn(t, s, from, end),
                want == -1 ? std::string_view::npos : static_cast<std::size_t>(want - 1))
          << "FindIn(" << Show(t) << ", " << Show(s) << ", " << from << ", " << end << ")";
    }
  }
}

TEST(SplitTextTest, Table) {
  struct Case {
    std::string t, d;
    TextList want;
  };
  const Case cases[] = {
      {"", ",", {}},
      {"abc", "", {"abc"}},
      {"abc", ",", {"abc"}},
      {",a,,b,", ",", {"", "a", "", "b"}},
      {"a\r\nb\r\n", "\r\n", {"a", "b"}},
      {"\r\n\r\n", "\r\n", {"", ""}},
      {"a\r\nb", "\r\n", {"a", "b"}},
      {"ab", "abc", {"ab"}},
      // The delimiter is exact and found at character starts only.
      {"a,A", "a", {"", ",A"}},
      {"x\xB0,y,", ",", {"x\xB0,y"}},
      {"x\xB0", ",", {"x\xB0"}},
      // Delimiters do not overlap.
      {"aaa", "aa", {"", "a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitText(c.t, c.d), c.want) << "SplitText(" << Show(c.t) << ", " << Show(c.d) << ")";
  }
}

TEST(ReplaceTextTest, Table) {
  struct Case {
    std::string t, s, r;
    bool exact;
    std::string want;
  };
  const Case cases[] = {
      {"a%ub%U", "%u", "\\u", true, "a\\ub%U"},
      {"a%ub%U", "%u", "\\u", false, "a\\ub\\u"},
      {"x#y#", "#", "", true, "xy"},
      {"", "#", "x", true, ""},
      {"abc", "", "x", true, "abc"},
      {"aaa", "aa", "b", true, "ba"},
      // A replacement is never scanned again.
      {"aa", "a", "aa", true, "aaaa"},
      {"ab", "b", "a", true, "aa"},
      // Second bytes never match, and a dangling lead byte is kept.
      {"\xB0#\xB0", "#", "", true, "\xB0#\xB0"},
      {"|#x|/#y#", "|#", "", true, "x|/#y#"},
      {"\\u4E2D\\U4e2d", "\\u4e2d", "\xD6\xD0", false, "\xD6\xD0\xD6\xD0"},
      // Case-blind replacing folds Z and A like every letter between them.
      {"%Z%z%A%a", "%z", "-", false, "--%A%a"},
      {"%Z%z%A%a", "%a", "-", false, "%Z%z--"},
      {"%Z%z", "%z", "-", true, "%Z-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceText(c.t, c.s, c.r, c.exact), c.want)
        << "ReplaceText(" << Show(c.t) << ", " << Show(c.s) << ", " << Show(c.r) << ", " << c.exact
        << ")";
  }
}

TEST(CompareTextTest, ComparesBytesUnsigned) {
  EXPECT_EQ(CompareText("BDHD", "BDHD"), 0);
  EXPECT_EQ(CompareText("", ""), 0);
  EXPECT_LT(CompareText("abc", "abd"), 0);
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_GT(CompareText("\xB0", "a"), 0);  // bytes compare unsigned
  EXPECT_GT(CompareText("a", ""), 0);
}

}  // namespace
}  // namespace linkmill
