// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/gbk_unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace linkmill {
namespace {

// Bytes of every kind survive GBK -> window -> GBK unchanged.
TEST(GbkUnicodeTest, RoundTripKeepsEveryByte) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"ascii", "bdhd://1|A|b.rmvb"},
      {"chinese", "\xCE\xB4\xD6\xAA"},  // 未知
      {"crlf", "a\r\nb\r\n"},
      {"lf", "a\nb\n"},
      {"cr", "a\rb\r"},
      {"mixed breaks", "a\r\n\nb\r\r\nc\n\r"},
      {"lone lead byte at end", "ab\xCE"},
      {"lead byte before ascii",
       "\xCE"
       "A\xD6\xAA"},
      {"byte 0x80", "x\x80y"},
      {"byte 0xFF", "x\xFFy"},
      {"0xFF as second byte", "\x81\xFF"},
      {"lead byte before a break", "\xB0\r\n"},
      {"all high bytes alone", "\x80\x81 \xA0 \xFE \xFF"},
      {"unassigned pair", "\xA2\xA0\xD7\xFA"},
      {"control bytes", "\x01\x1F\x7F\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(c.bytes)), c.bytes) << c.name;
  }
}

TEST(GbkUnicodeTest, EveryByteValueAndPairRoundTrips) {
  std::string all;
  for (int lead = 1; lead <= 0xFF; ++lead) {
    for (int trail = 1; trail <= 0xFF; ++trail) {
      all.push_back(static_cast<char>(lead));
      all.push_back(static_cast<char>(trail));
      all.push_back(' ');
    }
  }
  EXPECT_EQ(Utf16ToGbk(GbkToUtf16(all)), all);
}

TEST(GbkUnicodeTest, ShowsGbkAsItsCharacters) {
  EXPECT_EQ(GbkToUtf16("\xCE\xB4\xD6\xAA"), u"未知");
  EXPECT_EQ(GbkToUtf16("\xA1\xA3"), u"。");
  EXPECT_EQ(Utf16ToGbk(u"筛选"), "\xC9\xB8\xD1\xA1");
  // A byte that starts no character shows as itself, escaped.
  EXPECT_EQ(GbkToUtf16("a\xFF"), std::u16string(u"a\xDCFF"));
}

// A character GBK lacks is carried in its GB18030 form, and shown again as
// itself; what has no character (a lone surrogate) becomes "?".
TEST(GbkUnicodeTest, CharactersGbkLacksTakeTheirGb18030Forms) {
  const struct {
    const char* name;
    std::u16string text;
    std::string want;
  } cases[] = {
      {"emoji, a surrogate pair", u"a\U0001F600b",
       "a\x94\x39\xFC\x36"
       "b"},
      {"pair whose low half looks escaped", u"\U00010080", "\x90\x30\x8D\x38"},
      {"hangul", u"\uD55C", "\x83\x36\x84\x33"},
      {"euro sign, two bytes in GB18030", u"\u20AC|", "\xA2\xE3|"},
      {"vertical comma, two bytes in GB18030", u"\uFE10", "\xA6\xD9"},
      {"private use stays without a form", u"\uE000", "?"},
      {"a character that needs four bytes after many that need two",
       u"\u4E2D\u4E2D\u4E2D\u00C0\u00C0",
       "\xD6\xD0\xD6\xD0\xD6\xD0\x81\x30\x86\x38\x81\x30\x86\x38"},
      {"U+FFFD stands for what could not be read", u"\uFFFD", "?"},
      {"lone high surrogate", std::u16string{0xD800, u'x'}, "?x"},
      {"low surrogate outside the escapes", std::u16string{0xDC10}, "?"},
      {"zero is dropped", std::u16string{u'a', 0, u'b'}, "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToGbk(c.text), c.want) << c.name;
    if (c.want.find('?') == std::string::npos) {
      std::u16string back = c.text;
      std::erase(back, u'\0');
      EXPECT_EQ(GbkToUtf16(c.want), back) << c.name;
    }
  }
}

// Four bytes that are no character's form (unassigned codes, a cut-off form)
// show as the bytes they are and come back unchanged.
TEST(GbkUnicodeTest, FormsOfNoCharacterRoundTrip) {
  const char* const cases[] = {
      "\x84\x31\xA5\x30",  // just above U+FFFF's code
      "\xE3\x32\x9A\x36",  // just above U+10FFFF's code
      "\xFE\x39\xFE\x39",
      "\x81\x30\x81",  // cut off
      "\x81\x30",
      "\x81\x30\x7F\x30",  // a third byte that leads nothing
      "\x84\x31\xA4\x37",  // the code of U+FFFD, which stays "?" when written
  };
  for (const char* bytes : cases) {
    const std::u16string units = GbkToUtf16(bytes);
    EXPECT_EQ(Utf16ToGbk(units), bytes) << bytes;
    EXPECT_TRUE(std::all_of(units.begin(), units.end(), [](char16_t u) {
      return u < 0x80 || (u >= 0xDC80 && u <= 0xDCFF);
    })) << bytes;
  }
}

TEST(GbkUnicodeTest, Utf8ForOutput) {
  const struct {
    const char* name;
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"ascii", "a\r\nb", "a\r\nb"},
      {"chinese", "\xCE\xB4\xD6\xAA", "\xE6\x9C\xAA\xE7\x9F\xA5"},  // 未知
      {"four-byte forms", "\x83\x35\x8F\x31\x94\x39\xFC\x36\xA2\xE3",
       "\xED\x83\x9C\xF0\x9F\x98\x80\xE2\x82\xAC"},  // 태😀€
      {"bytes that start no character",
       "a\xFF"
       "b\xD6",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.name;
  }
}

}  // namespace
}  // namespace linkmill
