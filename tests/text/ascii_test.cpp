// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <optional>
#include <string>

namespace linkmill {
namespace {

// Every byte against the C library's answer in the "C" locale, which is what
// the helpers promise whatever locale the program runs in: a GBK lead or
// second byte never folds and never counts as a digit.
TEST(AsciiTest, EveryByteFoldsAndReadsAsInTheCLocale) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(AsciiLower(c), static_cast<unsigned char>(std::tolower(c))) << b;
    EXPECT_EQ(AsciiUpper(static_cast<char>(c)), static_cast<char>(std::toupper(c))) << b;
    EXPECT_EQ(IsAsciiLetter(c), std::isalpha(c) != 0) << b;
    EXPECT_EQ(IsAsciiDigit(c), std::isdigit(c) != 0) << b;
    const int want =
        std::isxdigit(c) ? std::stoi(std::string(1, static_cast<char>(c)), nullptr, 16) : -1;
    EXPECT_EQ(HexValue(c), want) << b;
    EXPECT_EQ(HexValue(static_cast<char>(c)), want) << b;
  }
  for (unsigned v = 0; v < 16; ++v) {
    EXPECT_EQ(HexValue(HexDigit(v)), static_cast<int>(v));
    EXPECT_EQ(HexValue(LowerHexDigit(v)), static_cast<int>(v));
    EXPECT_FALSE(IsAsciiLower(static_cast<unsigned char>(HexDigit(v))));
  }
  EXPECT_EQ(HexDigit(0x1A), 'A');  // only the low four bits
}

TEST(AsciiTest, CaseInsensitiveComparisons) {
  struct Case {
    std::string_view a, b;
    bool equal, starts;
  };
  const Case cases[] = {
      {"localhost", "LocalHost", true, true},
      {"content-length: 5", "Content-Length:", false, true},
      {"", "", true, true},
      {"a", "", false, true},
      {"", "a", false, false},
      {"@", "`", false, false},  // 0x40 and 0x60 differ by the case bit, but are no letters
      {"[", "{", false, false},
      {"\xC1", "\xE1", false, false},  // nor are GBK bytes
      {"x.CSV", "x.csv", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(StartsWithIgnoringAsciiCase(c.a, c.b), c.starts) << c.a << " / " << c.b;
  }
}

TEST(AsciiTest, BoundedNumber) {
  struct Case {
    std::string_view text;
    int min, max;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"007", 1, 64, 7},
      {"11", 0, 10, std::nullopt},
      {"0", 1, 64, std::nullopt},
      {"", 0, 10, std::nullopt},
      {"-0", 0, 10, std::nullopt},  // no sign, not even a harmless one
      {"-1", -5, 10, std::nullopt},
      {"+1", 0, 10, std::nullopt},
      {" 1", 0, 10, std::nullopt},
      {"1 ", 0, 10, std::nullopt},
      {"1x", 0, 10, std::nullopt},
      {"0x10", 0, 100, std::nullopt},
      {"99999999999999999999", 0, 2147483647, std::nullopt},  // past int: refused, not clamped
      {"2147483647", 0, 2147483647, 2147483647},
      {"\xA3\xB1", 0, 10, std::nullopt},  // a full-width digit is no digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundedNumber(c.text, c.min, c.max), c.want)
        << "\"" << c.text << "\" in " << c.min << ".." << c.max;
  }
  EXPECT_EQ(BoundedNumber<std::uint16_t>("65535", 0, 65535), 65535);
  EXPECT_EQ(BoundedNumber<std::uint16_t>("65536", 0, 65535), std::nullopt);
  EXPECT_EQ(BoundedNumber<long>(std::string_view("12\0"
                                                 "3",
                                                 4),
                                0, 1000),
            std::nullopt);
}

}  // namespace
}  // namespace linkmill
