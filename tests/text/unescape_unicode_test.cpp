// SPDX-License-Identifier: GPL-3.0-or-later
// UnescapeUnicode against the one-escape-at-a-time replacement its result is
// defined by: a table of the cases worth naming, then texts built from the
// pieces where replacements interact, and the shapes made to defeat it.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/literal_text.h"
#include "support/show_bytes.h"
#include "text/codepage.h"

namespace linkmill {
namespace {

using testing::LiteralUnescapeUnicode;
using testing::Show;

constexpr const char* kZhong = "\xD6\xD0";  // 中

TEST(UnescapeUnicodeTest, Table) {
  struct Case {
    Text t, want;
  };
  const Case cases[] = {
      {"", ""},
      {"no escapes \\ here", "no escapes \\ here"},
      {"\\u4E2D", kZhong},
      {"\\u4e2d", kZhong},
      {"\\U4E2D", kZhong},
      {"\\u0041", "A"},
      {"\\u0020", ""},
      {"\\u3000", ""},
      {"\\ud800", ""},
      {"\\uDFFF", ""},
      // A character GBK lacks takes its GB18030 form; one outside the basic
      // plane is the two escapes of its surrogate pair, and only the pair.
      {"\\uac00", "\x82\x37\xCF\x35"},         // 가
      {"\\ud83d\\ude00", "\x94\x39\xFC\x36"},  // 😀
      {"\\uD83D\\UDE00.rmvb", "\x94\x39\xFC\x36.rmvb"},
      {"\\ud83d \\ude00", " "},                       // apart, each is a lone surrogate
      {"\\ude00\\ud83d", ""},                         // the wrong way round
      {"\\ud83d\\ud83d\\ude00", "\x94\x39\xFC\x36"},  // a lone high one, then a pair
      // 0x5C after a lead byte is no backslash: the low one stands alone.
      {"\x95\\ud83d\\ude00", "\x95\\ud83d"},
      {"\\u0041\\ud83d\\ude00\\u0041",
       "A\x94\x39\xFC\x36"
       "A"},
      {"\\uac00\\uac00|\\uac00", "\x82\x37\xCF\x35\x82\x37\xCF\x35|\x82\x37\xCF\x35"},
      {"\\u00c0\\u00C0\\u4e2d", "\x81\x30\x86\x38\x81\x30\x86\x38\xD6\xD0"},  // ÀÀ中
      {"\\u00c0\xA3\xB4\xA3\xC5", "\x81\x30\x86\x38\xA3\xB4\xA3\xC5"},
      // Four bytes written over full-width digits (Ｃ０ read as C0, À).
      {"\\u\xA3\xC3\xA3\xB0", "\x81\x30\x86\x38"},
      {"\\u\xA3\xC3\xA3\xB0\\u0041 \\u\xA3\xC3\xA3\xB0|",
       "\x81\x30\x86\x38"
       "A \x81\x30\x86\x38|"},
      {"\\u0000", ""},
      {"x\\u0041y\\U0041z\\u0041", "xAyAzA"},
      {"\\u004a\\u004A", "JJ"},
      {"\\u\xA3\xB4\xA3\xC5", "N"},  // full-width digits ４Ｅ read as 4E
      // Digits that are not all hexadecimal delete the six bytes.
      {"\\u12G4x", "x"},
      {"C:\\users", "C:"},
      {"\\u12\xD6\xD0!", "!"},
      // Cut short by the end of the text.
      {"\\u", ""},
      {"x\\u", "x"},
      {"ab\\u12", "ab"},
      {"\\u004", ""},
      // A decoded backslash, and a deleted escape, can form new escapes, which
      // only later escapes of the input replace.
      {"\\u005cu0041", "\\u0041"},
      {"\\u005cu0041 \\u0041", "A A"},
      {"\\u\\u0041", "41"},
      {"\\\\u0000u0041", "\\u0041"},
      {"\\\\u0000u0041\\u0041", "AA"},
      // An escape whose sixth byte is the backslash of the next: it takes that
      // backslash away before the next escape's pass.
      {"\\u004\\u0041", "u0041"},
      // GBK second bytes: 0x5C after a lead byte is no backslash.
      {"\x95\\u0041", "\x95\\u0041"},
      {"\\u0041\x95\\u0041", "A\x95\\u0041"},
      {"\\u0041\x95", "A\x95"},
      // (Its digits read as 123: U+0123, which GBK lacks, in its GB18030 form.)
      {"\\u123\x95\\u0041", "\x81\x30\x8F\x30\\u0041"},
      {"\\u123\x95\\u0041 \\u0041",
       "\x81\x30\x8F\x30"
       "A A"},
      // 661E decodes to 95 5C, whose second byte is no backslash either.
      {"\\u661eu0041 \\u0041", "\x95\\u0041 A"},
      // Digits that end with a lead byte: the byte behind it is a second byte
      // until the escape goes, and then starts a character of its own.
      {"\\u12\xD6\\u0041 \\u0041", "u0041 A"},  // the escape took the "\" as its sixth byte
      {"\\u0b0\xD6\x81\\u0041 \\u0041", "\xA1\xE3\x81\\u0041 A"},  // 0b0 is ° (A1 E3)
      // A backslash that stops and starts being a character start twice before
      // the pass of its escape, whose decoded backslash then makes the same
      // escape again, which only a later pass may replace.
      {"\\u0b0\x81\\\\u0b0\xD6\x81\\u0b0\x81\x81\\u005cu005c",
       "\xA1\xE3\\\xA1\xE3\x81\xA1\xE3\x81\\u005c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapeUnicode(c.t), c.want) << "UnescapeUnicode(" << Show(c.t) << ")";
    EXPECT_EQ(LiteralUnescapeUnicode(c.t), c.want) << "literal, " << Show(c.t);
  }
}

// Texts built from the pieces where replacements interact: escapes, partial
// escapes, lone backslashes and u's, hexadecimal digits in both cases, escapes
// of "\" and "u", GBK characters whose second byte is 0x5C, full-width digits,
// lead bytes with nothing after them, and characters GBK lacks.
Text RandomEscapeText(std::mt19937& rng, int pieces) {
  static const char* const kPieces[] = {
      "\\u",
      "\\U",
      "\\",
      "u",
      "U",
      "0",
      "4",
      "1",
      "a",
      "A",
      "c",
      "C",
      "5",
      "f",
      "00",
      "41",
      "4e2d",
      "005",
      "x",
      " ",
      "\\u0041",
      "\\U0041",
      "\\u005c",
      "\\u005C",
      "\\u0075",
      "\\u0055",
      "\\u0000",
      "\\u0020",
      "\\u4E2D",
      "\\u4e2d",
      "\\ud800",
      "\\u00zz",
      "\x95\x5C",
      "\x95",
      "\xD6\xD0",
      "\xA3\xB0",
      "\xA3\xB5",
      "\xA3\xC1",
      "\\u\xA3\xB5\xA3\xB5",
      "u0041",
      "U005c",
      "\\\\",
      // Characters GBK lacks, four bytes each, and the halves of a pair.
      "\\u00c0",
      "\\uAC00",
      "\\ud83d",
      "\\uDE00",
      "d83d",
      "\\u\xA3\xC3\xA3\xB0",
      "\x81\x30\x86\x38",
  };
  Text t;
  for (int i = 0; i < pieces; ++i) t += kPieces[rng() % std::size(kPieces)];
  return t;
}

TEST(UnescapeUnicodeTest, AgreesWithTheLiteralAlgorithmOnRandomTexts) {
  std::mt19937 rng(20131220);
  for (int round = 0; round < 40000; ++round) {
    const Text t = RandomEscapeText(rng, 1 + static_cast<int>(rng() % 12));
    ASSERT_EQ(Show(UnescapeUnicode(t)), Show(LiteralUnescapeUnicode(t))) << Show(t);
  }
}

// Longer texts: many escapes that do not touch one another, among a few that
// do.
TEST(UnescapeUnicodeTest, AgreesWithTheLiteralAlgorithmOnLongTexts) {
  std::mt19937 rng(936);
  const char* const kSafe[] = {"\\u4e2d", "\\u6587", "\\U0041", "\\u0062",  "\\u002F",
                               "\\u007c", "\\u00zz", "bdhd",    "\xD6\xD0", " "};
  for (int round = 0; round < 300; ++round) {
    Text t;
    while (t.size() < 2000) {
      t += rng() % 20 == 0 ? RandomEscapeText(rng, 3) : kSafe[rng() % std::size(kSafe)];
    }
    ASSERT_EQ(Show(UnescapeUnicode(t)), Show(LiteralUnescapeUnicode(t))) << Show(t);
  }
}

// Thousands of escapes of characters GBK lacks: the bytes their four-byte
// forms write over are remembered by position while they are few, then in a
// copy of the input; the escapes the walk meets later read them back.
TEST(UnescapeUnicodeTest, AgreesWithTheLiteralAlgorithmWhenManyFormsAreWritten) {
  std::mt19937 rng(1950);
  const char* const kForms[] = {"\\uAC00", "\\uD55C", "\\uc870", "\\u20AC", "\\U0E01", "\\u4e2d"};
  for (int round = 0; round < 4; ++round) {
    Text t;
    while (t.size() < 24000) {
      t += rng() % 8 == 0 ? RandomEscapeText(rng, 2) : kForms[rng() % std::size(kForms)];
    }
    ASSERT_EQ(Show(UnescapeUnicode(t)), Show(LiteralUnescapeUnicode(t))) << "round " << round;
  }
}

// Escapes that stand apart, among GBK text and lone backslashes, are replaced
// where they stand; beside them, the ones that do not stand apart: an escape
// of "\", digits with a lead byte, a backslash five bytes away, one cut short
// at the end.
TEST(UnescapeUnicodeTest, AgreesWithTheLiteralAlgorithmOnEscapesApartAndNot) {
  static const char* const kApart[] = {"\\u4e2d", "\\U6587", "\\u0041", "\\u00zz",
                                       "\\u0020", "\\uD800", "\\u0075", "\\u005C"};
  static const char* const kText[] = {"\xD6\xD0\xCE\xC4 ", "bdhd ", "u0041 ", "\\ ",
                                      "\x95\\ ",           "x"};
  static const char* const kNotApart[] = {"\\u12\xD6\xD0", "\\u005c", "\\\\u0041", "\\u0041\\",
                                          "\\x\\u0041"};
  static const char* const kEnds[] = {"", "\\u", "\\u12", "\\u\\u", "\\U004"};
  std::mt19937 rng(2014);
  for (int round = 0; round < 3000; ++round) {
    Text t;
    for (int i = static_cast<int>(rng() % 40); i > 0; --i) {
      t += kText[rng() % std::size(kText)];
      t += kApart[rng() % std::size(kApart)];
      t += kText[rng() % std::size(kText)];
    }
    if (round % 3 == 0) t.insert(rng() % (t.size() + 1), kNotApart[rng() % std::size(kNotApart)]);
    t += kEnds[rng() % std::size(kEnds)];
    ASSERT_EQ(Show(UnescapeUnicode(t)), Show(LiteralUnescapeUnicode(t))) << Show(t);
  }
}

// Texts where a replacement moves the character starts behind it: escapes
// whose digit bytes end with an odd number of lead bytes that run on, runs of
// lead bytes, backslashes as second bytes, and escapes of "\" and "u".
TEST(UnescapeUnicodeTest, AgreesWithTheLiteralAlgorithmWhereCharacterStartsMove) {
  static const char* const kPieces[] = {"\\u12\xD6",   "\\u1\xD6\xD0\xD6",
                                        "\\u123",      "\\U12",
                                        "\\u0",        "\xD6",
                                        "\xD0",        "\x81",
                                        "\x81\x81",    "\x95\x5C",
                                        "\\",          "u",
                                        "U",           "\\u",
                                        "0041",        "4e2d",
                                        "\\u005c",     "\\U005C",
                                        "\\u0075",     "\\u0000",
                                        "\\u0041",     "5c",
                                        "2d",          "\xA3\xB4",
                                        "x",           "\\u0b0\xD6",
                                        "\\u04e\xD6",  "\\u0b0",
                                        "\\u005cu005c"};
  std::mt19937 rng(1220);
  for (int round = 0; round < 40000; ++round) {
    Text t;
    for (int i = 1 + static_cast<int>(rng() % 14); i > 0; --i)
      t += kPieces[rng() % std::size(kPieces)];
    ASSERT_EQ(Show(UnescapeUnicode(t)), Show(LiteralUnescapeUnicode(t))) << Show(t);
  }
}

// The shapes on which replacing one escape after the other over the whole
// text took quadratic time, at sizes the literal algorithm still manages.
TEST(UnescapeUnicodeTest, AgreesWithTheLiteralAlgorithmOnCraftedShapes) {
  auto letters = [](int i, int count) {  // distinct for every i, from g..z
    Text out;
    for (int k = 0; k < count; ++k, i /= 20) out += static_cast<char>('g' + i % 20);
    return out;
  };
  auto hex = [](int i, int count) {
    Text out;
    for (int k = 0; k < count; ++k, i /= 16) out += "0123456789abcdef"[i % 16];
    return out;
  };
  struct Shape {
    const char* name;
    std::function<Text(int)> piece;
  };
  const Shape shapes[] = {
      // Escapes that decode to nothing, each after a backslash.
      {"backslash before empty escapes", [&](int i) { return "\\\\u" + letters(i, 4); }},
      // Three digits and the first byte of a GBK character (中, D6 D0).
      {"escapes ending inside a character", [&](int i) { return "\\u" + hex(i, 3) + "\xD6\xD0"; }},
      {"two escape starts and two printable bytes",
       [&](int i) {
         return "\\u\\u" + Text(1, static_cast<char>(' ' + i % 95)) +
                Text(1, static_cast<char>(' ' + i / 95 % 95));
       }},
      {"escape starts without digits", [](int) { return Text("\\u"); }},
      // Decoded backslashes that make new escapes with what follows them.
      {"escaped backslashes", [&](int i) { return "\\u005c" + (i % 3 == 0 ? Text("u0041") : ""); }},
      {"lead bytes running on behind escapes",
       [&](int i) {
         return "\\u" + hex(i, 3) + "\xD6" + Text(static_cast<std::size_t>(i % 5), '\x81');
       }},
  };
  for (const Shape& shape : shapes) {
    Text t;
    for (int i = 0; t.size() < 6000; ++i) t += shape.piece(i);
    EXPECT_EQ(Show(UnescapeUnicode(t)), Show(LiteralUnescapeUnicode(t))) << shape.name;
  }
}

}  // namespace
}  // namespace linkmill
