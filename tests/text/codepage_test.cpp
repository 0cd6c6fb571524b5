// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/literal_text.h"
#include "support/show_bytes.h"
#include "text/bytes.h"
#include "text/radix.h"

namespace linkmill {
namespace {

using testing::LiteralPercentDecodeKeepingGbk;

using testing::Show;

ByteBuffer Bytes(std::string_view s) { return ByteBuffer(s.begin(), s.end()); }

ByteBuffer Units(std::initializer_list<std::uint16_t> units) {
  ByteBuffer out;
  for (std::uint16_t unit : units) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return out;
}

std::string ShowUnits(const ByteBuffer& b) {
  std::string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    char buf[8];
    std::snprintf(buf, sizeof buf, " %04X", b[i] | b[i + 1] << 8);
    out += buf;
  }
  return "{" + out + " }";
}

constexpr const char* kZhong = "\xD6\xD0";  // 中

TEST(Utf8ToWideTest, Table) {
  struct Case {
    std::string utf8;
    ByteBuffer want;
  };
  const Case cases[] = {
      {"", {}},
      {"Az", Units({0x41, 0x7A})},
      {std::string("a\0b", 3), Units({0x61, 0, 0x62})},
      {"\xC3\xA9", Units({0xE9})},
      {"\xE4\xB8\xAD", Units({0x4E2D})},
      {"\xE0\xA0\x80", Units({0x0800})},
      {"\xEF\xBF\xBF", Units({0xFFFF})},
      {"\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
      {"\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
      // Ill-formed input: one U+FFFD for each maximal part that went wrong.
      {"\x80", Units({0xFFFD})},
      {"\xBF\x80", Units({0xFFFD, 0xFFFD})},
      {"\xE4\xB8", Units({0xFFFD})},
      {"\xE4\xB8"
       "A",
       Units({0xFFFD, 0x41})},
      {"\xF0\x9F\x98", Units({0xFFFD})},
      {"\xF0\x9F\x98\xE4\xB8\xAD", Units({0xFFFD, 0x4E2D})},
      {"\xC0\x80", Units({0xFFFD, 0xFFFD})},                          // overlong
      {"\xC1\xBF", Units({0xFFFD, 0xFFFD})},                          // overlong
      {"\xE0\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},              // overlong
      {"\xF0\x80\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},  // overlong
      {"\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},              // a surrogate
      {"\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},  // above U+10FFFF
      {"\xF5\x80", Units({0xFFFD, 0xFFFD})},
      {"\xFF", Units({0xFFFD})},
      {"\xD6\xD0", Units({0xFFFD, 0xFFFD})},  // GBK is not UTF-8
  };
  for (const Case& c : cases) {
    const ByteBuffer got = Utf8ToWide(Bytes(c.utf8));
    EXPECT_EQ(got, c.want) << "Utf8ToWide(" << Show(c.utf8) << ") = " << ShowUnits(got);
  }
}

// Well-formed UTF-8 decodes as iconv decodes it.
TEST(Utf8ToWideTest, AgreesWithIconvOnWellFormedText) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::mt19937 rng(936);
  for (int round = 0; round < 200; ++round) {
    std::string utf8;
    for (int i = 0; i < 50; ++i) {
      std::uint32_t cp = rng() % 4 == 0 ? rng() % 0x80 : rng() % 0x110000;
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x4E2D;
      if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
      } else if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | cp >> 6);
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        utf8 += static_cast<char>(0xE0 | cp >> 12);
        utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        utf8 += static_cast<char>(0xF0 | cp >> 18);
        utf8 += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    std::string in = utf8;
    std::vector<char> out(4 * in.size() + 4);
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    ASSERT_EQ(iconv(cd, &in_at, &in_left, &out_at, &out_left), 0u);
    const ByteBuffer want(out.data(), out_at);
    ASSERT_EQ(Utf8ToWide(Bytes(utf8)), want) << Show(utf8);
  }
  iconv_close(cd);
}

TEST(WideToGbkTest, Table) {
  struct Case {
    const char* name;
    ByteBuffer units;
    Text want;
  };
  const Case cases[] = {
      {"empty", {}, ""},
      {"ASCII", Units({0x41, 0x5C, 0x7E}), "A\\~"},
      {"two-byte", Units({0x4E2D, 0x661E}), "\xD6\xD0\x95\x5C"},  // 中昞
      {"full-width A", Units({0xFF21}), "\xA3\xC1"},
      {"ideographic space kept", Units({0x3000, 0x20}), "\xA1\xA1 "},
      // A character GBK lacks takes its GB18030 form, four bytes for most.
      {"GBK lacks it", Units({0x41, 0xAC00, 0x42}),
       "A\x82\x37\xCF\x35"
       "B"},  // 가
      {"replacement character", Units({0xFFFD}), "?"},
      {"euro sign, two bytes in GB18030", Units({0x20AC, 0x41}),
       "\xA2\xE3"
       "A"},
      {"surrogate pair", Units({0xD83D, 0xDE00, 0x41}),
       "\x94\x39\xFC\x36"
       "A"},  // 😀
      {"lone high surrogate", Units({0x41, 0xD800, 0x42}), "AB"},
      {"lone low surrogate", Units({0xDC00, 0x41}), "A"},
      {"high surrogate at end", Units({0x41, 0xDBFF}), "A"},
      {"two high surrogates", Units({0xD800, 0xD800, 0xDC00}), "\x90\x30\x81\x30"},
      {"combining mark not composed", Units({0x65, 0x301}), "e\x81\x30\xBC\x37"},
      {"many that grow", Units({0xC0, 0xC0, 0xC0, 0x41}),
       "\x81\x30\x86\x38\x81\x30\x86\x38\x81\x30\x86\x38"
       "A"},  // ÀÀÀ
      {"unit 0 ends the text", Units({0x41, 0, 0x42}), "A"},
      {"odd last byte ignored", ByteBuffer{0x41, 0x00, 0x42}, "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToGbk(c.units), c.want) << c.name << ": " << Show(WideToGbk(c.units));
  }
}

TEST(Utf8ToGbkTest, Table) {
  struct Case {
    std::string utf8;
    Text want;
  };
  const Case cases[] = {
      {"", ""},
      {"bdhd://1|a|", "bdhd://1|a|"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
      {"\xC3\xA9", "\xA8\xA6"},                          // é
      {"\xED\xA0\x80x", "???x"},
      {"\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},                  // 😀
      {"\xEF\xBF\xBD", "?"},                                     // U+FFFD stays "?"
      {"\xC3\x80\xC3\x80", "\x81\x30\x86\x38\x81\x30\x86\x38"},  // ÀÀ, two bytes to four
      {"\xED\x83\x9C\xEC\x96\x91"
       "01.rmvb",
       "\x83\x35\x8F\x31\x83\x32\xE8\x30"
       "01.rmvb"},  // 태양01.rmvb
      {std::string("a\0b", 3), "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToGbk(Bytes(c.utf8)), c.want) << "Utf8ToGbk(" << Show(c.utf8) << ")";
  }
}

// Utf8ToGbk skips the UTF-16 text between the two steps; on any bytes it must
// give what the two steps give, and so must its form that writes over its
// input (zero bytes aside: its callers drop them first).
TEST(Utf8ToGbkTest, SameAsTheTwoStepsOnRandomBytes) {
  // C3 80 (À) and EA B0 80 (가) take more bytes in GB18030 than in UTF-8.
  const unsigned char kBytes[] = {0x00, 0x41, 0x5C, 0x7F, 0x80, 0xA9, 0xBF, 0xC2, 0xC3, 0xE0, 0xE4,
                                  0xB8, 0xAD, 0xED, 0xA0, 0xEF, 0xF0, 0x9F, 0xF4, 0xFF, 0xEA, 0xB0};
  std::mt19937 rng(65001);
  for (int round = 0; round < 20000; ++round) {
    ByteBuffer b(rng() % 12);
    for (unsigned char& c : b) c = kBytes[rng() % std::size(kBytes)];
    ASSERT_EQ(Show(Utf8ToGbk(b)), Show(WideToGbk(Utf8ToWide(b))))
        << Show(std::string(b.begin(), b.end()));
    std::string in_place(b.begin(), b.end());
    in_place.erase(std::remove(in_place.begin(), in_place.end(), '\0'), in_place.end());
    const Text want = Utf8ToGbk(TextToBytes(in_place));
    Utf8ToGbkInPlace(in_place);
    ASSERT_EQ(Show(in_place), Show(want)) << Show(std::string(b.begin(), b.end()));
  }
}

TEST(CodeUnitToGbkTest, Table) {
  struct Case {
    std::int32_t v;
    Text want;
  };
  const Case cases[] = {
      {65, "A"},
      {0x5C, "\\"},
      {0x09, "\t"},
      {0x4E2D, kZhong},
      {0x661E, "\x95\x5C"},
      {0xFF21, "\xA3\xC1"},
      {0, ""},
      {32, ""},
      {0x3000, ""},
      {0xD800, ""},
      {0xDBFF, ""},
      {0xDC00, ""},
      {0xDFFF, ""},
      {0xAC00, "\x82\x37\xCF\x35"},  // GBK lacks it: its GB18030 form
      {0xFFFD, ""},                  // stands for what could not be read
      {0xFFFF, "\x84\x31\xA4\x39"},
      {0x20AC, "\xA2\xE3"},  // GB18030's two bytes, not code page 936's 0x80
      {0x10041, "A"},
      {-65471, "A"},             // low 16 bits 0x0041
      {-1, "\x84\x31\xA4\x39"},  // U+FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeUnitToGbk(c.v), c.want) << "CodeUnitToGbk(" << c.v << ")";
  }
}

// Every result is at most one whole character: one byte below 0x80, a lead
// byte and its second byte, or a four-byte GB18030 form; never a lone lead
// byte that would swallow the next byte of the text.
TEST(CodeUnitToGbkTest, EveryUnitGivesOneWholeCharacter) {
  int two_byte = 0;
  for (std::int32_t v = 0; v < 0x10000; ++v) {
    const Text g = CodeUnitToGbk(v);
    const auto byte = [&g](std::size_t i) { return static_cast<unsigned char>(g[i]); };
    const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    const bool whole =
        g.empty() || (g.size() == 1 && byte(0) < 0x80) ||
        (g.size() == 2 && lead(byte(0)) && byte(1) >= 0x40) ||
        (g.size() == 4 && lead(byte(0)) && digit(byte(1)) && lead(byte(2)) && digit(byte(3)));
    ASSERT_TRUE(whole) << "CodeUnitToGbk(" << v << ") = " << Show(g);
    two_byte += g.size() == 2;
  }
  EXPECT_GT(two_byte, 20000);  // the code page is really there
}

TEST(PercentDecodeTest, Table) {
  struct Case {
    Text t, want;
  };
  const Case cases[] = {
      {"bdhd%3A%2F%2F238002442%7C016E2D91F30162F17D6AE5B19F19F09C%7C",
       "bdhd://238002442|016E2D91F30162F17D6AE5B19F19F09C|"},
      {"%E4%B8%AD", kZhong},
      {"%e4%b8%ad", kZhong},
      {"%E4%b8%Ad.rmvb", "\xD6\xD0.rmvb"},
      {"%C3%A9", "\xA8\xA6"},
      {"plain text, a+b=c", "plain text, a+b=c"},
      {"%25", "%"},
      {"%2541", "%41"},  // decoded once
      {"%00", ""},
      {"a%00b", "ab"},
      {"%F0%9F%98%80", "\x94\x39\xFC\x36"},
      {"%ED%83%9C01",
       "\x83\x35\x8F\x31"
       "01"},  // 태01: three escaped bytes, four decoded
      // Where the UTF-8 reading breaks at a byte that makes a GBK character
      // with the next one, the two bytes stay that character.
      {kZhong, kZhong},
      {"\xB5\xDA"
       "01\xBC\xAF.rmvb%7C",
       "\xB5\xDA"
       "01\xBC\xAF.rmvb|"},  // 第01集.rmvb|
      // A GBK character whose bytes are also well-formed UTF-8 reads as UTF-8:
      // 影 (D3 B0) is U+04F0, which GBK lacks, so it takes its GB18030 form.
      {"\xD3\xB0\xB5\xDA", "\x81\x30\xE2\x38\xB5\xDA"},
      {"%E4%B8%AD\xD6\xD0", "\xD6\xD0\xD6\xD0"},  // UTF-8 中, GBK 中
      // So are the four bytes of a character GBK lacks, never UTF-8 (a digit
      // follows the first byte): 톐 as the window carries it.
      {"%7C\x83\x35\xA1\x31.rmvb", "|\x83\x35\xA1\x31.rmvb"},
      {"\x83\x35\xA1", "?5?"},   // cut short: no form
      {"\x95\x7C", "\x95\x7C"},  // a second byte below 0x80 stays a second byte
      {"%E4%B8", "\xE4\xB8"},    // cut short, yet the shape of a GBK character
      {"%E4%B8%20", "\xE4\xB8 "},
      // Everything else is read as before: "?" for each ill-formed part.
      {"%E4 ", "? "},
      {"%C3\x3F", "??"},                       // 0x3F is no second byte of GBK
      {"\x80\x41", "?A"},                      // 0x80 leads nothing
      {"\xFF\xA1", "??"},                      // nor does 0xFF
      {"\xD6\x7F", "?\x7F"},                   // 0x7F is no second byte
      {"\xD6", "?"},                           // nothing after it
      {"%C3%A9\xD6\xD0", "\xA8\xA6\xD6\xD0"},  // well-formed UTF-8 reads as UTF-8
      // Malformed escapes stay as they are.
      {"100%", "100%"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz1", "%zz1"},
      {"%4g1", "%4g1"},
      {"%%41", "%A"},
      {"50% off", "50% off"},
      {"%u4E2D", "%u4E2D"},
      {"%\xD6\xD0", "%\xD6\xD0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentDecode(c.t), c.want) << "PercentDecode(" << Show(c.t) << ")";
    EXPECT_EQ(LiteralPercentDecodeKeepingGbk(c.t), c.want) << "literal, " << Show(c.t);
  }
}

// Texts from escapes of UTF-8 bytes, raw GBK characters and the bytes where
// the two readings meet: lone lead bytes, second bytes below 0x80, bytes that
// lead nothing.
TEST(PercentDecodeTest, AgreesWithTheLiteralDecodingOnMixedTexts) {
  static const char* const kPieces[] = {
      "%E4%B8%AD", "%E4",  "%B8",  "%AD",      "%C3%A9",   "%F0%9F%98%80", "%ED%A0%80", "%25",
      "%7C",       "%3A",  "%00",  "%",        "%4",       "%zz",          "\xD6\xD0",  "\xD3\xB0",
      "\x95\x7C",  "\x95", "\x80", "\xFF",     "\xE4",     "\xB8",         "\x3F",      "\x7F",
      "a",         "|",    " ",    "\xA1\xA1", "\xC3\xA9", "\xEF\xBF\xBD"};
  std::mt19937 rng(936);
  for (int round = 0; round < 30000; ++round) {
    Text t;
    for (int i = 1 + static_cast<int>(rng() % 10); i > 0; --i)
      t += kPieces[rng() % std::size(kPieces)];
    ASSERT_EQ(Show(PercentDecode(t)), Show(LiteralPercentDecodeKeepingGbk(t))) << Show(t);
  }
}

// The code page is set up on first use; threads that all start at once must
// still see it whole.
TEST(CodePageTest, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int& failed : failures) {
    threads.emplace_back([&failed] {
      for (int i = 0; i < 200; ++i) {
        failed += CodeUnitToGbk(0x4E2D) != kZhong;
        failed += Utf8ToGbk(Bytes("\xE6\x96\x87")) != "\xCE\xC4";
        failed += PercentDecode("%E4%B8%AD") != kZhong;
        failed += UnescapeUnicode("\\u6587\\u4e2d") != "\xCE\xC4\xD6\xD0";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int failed : failures) EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace linkmill
