// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/folding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

// TrimEnd removes trailing spaces and trailing A1 A1 pairs, but never tabs. Pairs are recognised
// only at character starts, so the straddling A1 A1 and a lone trailing A1 both stay. ToUpper maps
// only 'a'..'z', and skips the byte that follows a lead byte. 0x80, 0xFF and 0x7F lead nothing, so
// the 'a' after each of them is raised. ToHalfWidth maps an A3 pair to its second byte minus 0x80,
// e.g. A3 B0 to '0' and A3 FE to '~'; A3 FF has no mapping and stays as it is. A lone A3 at the
// end is dropped.
TEST(FoldTest, TrimEndToUpperToHalfWidth) {
  struct Case {
    const char* op;
    Text got, want;
  };
  const Case cases[] = {
      {"TrimEnd mix", TrimEnd("a \xA1\xA1 \xA1\xA1"), "a"},
      {"TrimEnd tab stays", TrimEnd("a\t"), "a\t"},
      {"TrimEnd blank before tab", TrimEnd("a \t "), "a \t"},
      {"TrimEnd two spaces", TrimEnd("  "), ""},
      {"TrimEnd leading", TrimEnd("  a"), "  a"},
      // B0 A1 then A1 20: the A1 A1 in the middle straddles two characters.
      {"TrimEnd straddle", TrimEnd("\xB0\xA1\xA1 "), "\xB0\xA1\xA1 "},
      {"TrimEnd dangling", TrimEnd("a \xA1"), "a \xA1"},
      {"ToUpper", ToUpper("abz{`@AZ"), "ABZ{`@AZ"},
      {"ToUpper second byte",
       ToUpper("\xB0"
               "a"
               "a"),
       "\xB0"
       "aA"},
      {"ToUpper dangling", ToUpper("a\xB0"), "A\xB0"},
      {"ToUpper lead byte ends",
       ToUpper("\x80"
               "a\xFF"
               "a\x7F"
               "a"),
       "\x80"
       "a\xFF"
       "a\x7F"
       "A"},
      {"HalfWidth forms", ToHalfWidth("\xA3\xB0\xA3\xC1\xA3\xE1\xA3\xA1\xA3\xFE"), "0Aa!~"},
      {"HalfWidth marks", ToHalfWidth("\xA1\xA1\xA1\xAB\xA1\xEE\xA1\xEF"), " ~**"},
      {"HalfWidth others",
       ToHalfWidth("\xD6\xD0\xA1\xA3\xA3\xFF"
                   "a"),
       "\xD6\xD0\xA1\xA3\xA3\xFF"
       "a"},
      {"HalfWidth aligned", ToHalfWidth("\xB0\xA3\xA3\xB0"),
       "\xB0\xA3"
       "0"},
      {"HalfWidth dangling", ToHalfWidth("a\xA3"), "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.got), Show(c.want)) << c.op;
}

// Only the low byte of the code counts. 353 is 256 + 97, giving "a", and -34 wraps to 0xDE. 256
// and int32 min both have a low byte of 0, which gives empty text.
TEST(FoldTest, CharFromCode) {
  struct Case {
    std::int32_t code;
    Text want;
  };
  const Case codes[] = {
      {0, ""},
      {97, "a"},
      {353, "a"},
      {161, "\xA1"},
      {-34, "\xDE"},
      {256, ""},
      {std::numeric_limits<std::int32_t>::min(), ""},
  };
  for (const Case& c : codes) EXPECT_EQ(CharFromCode(c.code), c.want) << c.code;
}

}  // namespace
}  // namespace linkmill
