// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

TEST(Utf8Test, SequenceLengthAndValidity) {
  struct Case {
    std::string in;
    std::size_t first;  // Utf8SequenceLength
    bool valid;
  };
  const Case cases[] = {
      {"", 0, true},
      {"a", 1, true},
      {std::string(1, '\0'), 1, true},
      {"\xC2\x80", 2, true},      // U+0080, the first two-byte form
      {"\xDF\xBF", 2, true},      // U+07FF
      {"\xE4\xB8\xAD", 3, true},  // 中
      {"\xEF\xBB\xBF"
       "a",
       3, true},                       // a byte order mark is a character
      {"\xF0\x90\x80\x80", 4, true},   // U+10000
      {"\xF4\x8F\xBF\xBF", 4, true},   // U+10FFFF, the last
      {"\xC0\x80", 0, false},          // overlong zero
      {"\xC1\xBF", 0, false},          // overlong
      {"\xE0\x9F\xBF", 0, false},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", 0, false},  // overlong four-byte form
      {"\xED\xA0\x80", 0, false},      // a surrogate
      {"\xED\x9F\xBF", 3, true},       // U+D7FF, just below them
      {"\xF4\x90\x80\x80", 0, false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, false},
      {"\x80", 0, false},      // a lone continuation byte
      {"\xE4\xB8", 0, false},  // cut off at the end
      {"a\xE4\xB8", 1, false},
      {"\xD6\xD0\xCE\xC4", 0, false},  // 中文 in GBK
      {"\xC3\xA9\xE4\xB8\xAD", 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.in), c.first) << Show(c.in);
    EXPECT_EQ(IsValidUtf8(c.in), c.valid) << Show(c.in);
  }
}

}  // namespace
}  // namespace linkmill
