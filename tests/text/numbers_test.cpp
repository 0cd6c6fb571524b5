// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/show_bytes.h"

namespace linkmill {
namespace {

using testing::Show;

// These bound TextToInt64, which clamps to them on overflow.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// Parsing skips leading whitespace (\t\r\n\v\f included) and takes one sign, which must touch the
// digits. It stops at the first non-digit, so "12ab" gives 12 and a two-byte character after "1"
// gives 1. TextToInt64 clamps, but TextToInt wraps the full value modulo 2^32. For example,
// 3000000000 - 4294967296 = -1294967296. 2^63 gives 0, and -(2^63 + 1) gives -1. So TextToInt does
// not wrap TextToInt64's clamped value, whose low 32 bits would be 0.
TEST(NumberTest, TextToInt) {
  struct Case {
    std::string t;
    std::int32_t want32;
    std::int64_t want64;
  };
  const Case cases[] = {
      {"238002442", 238002442, 238002442},
      {" 12ab", 12, 12},
      {"abc", 0, 0},
      {"", 0, 0},
      {"-7", -7, -7},
      {"+7", 7, 7},
      {" \t\r\n\v\f7", 7, 7},
      {"- 7", 0, 0},
      {"+-7", 0, 0},
      {"\xA3\xB1\xA3\xB2", 12, 12},          // full-width digits
      {"\xA1\xA1\xA3\xAD\xA3\xB3", -3, -3},  // ideographic space, full-width minus
      {"1\xD6\xD0"
       "2",
       1, 1},
      {"3000000000", -1294967296, 3000000000},
      {"4294967296", 0, 4294967296},
      {"-2147483648", std::numeric_limits<std::int32_t>::min(), -2147483648},
      {"2147483648", std::numeric_limits<std::int32_t>::min(), 2147483648},
      {"9223372036854775807", -1, kMax64},
      {"9223372036854775808", 0, kMax64},
      {"-9223372036854775808", 0, kMin64},
      {"-9223372036854775809", -1, kMin64},
      {"99999999999999999999999999", -469762049, kMax64},
      {"-99999999999999999999999999", 469762049, kMin64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToInt(c.t), c.want32) << "TextToInt(" << Show(c.t) << ")";
    EXPECT_EQ(TextToInt64(c.t), c.want64) << "TextToInt64(" << Show(c.t) << ")";
  }
}

// TextToReal ignores trailing text after the number. It rejects "inf" and returns 0. It reads "1e"
// as 1, ignoring the incomplete exponent. An overflowing "1e999" yields 0 rather than infinity.
TEST(NumberTest, TextToRealAndIntToText) {
  struct RealCase {
    std::string t;
    double want;
  };
  const RealCase reals[] = {
      {"36", 36.0},
      {" -1.5e2x", -150.0},
      {"\xA3\xB3\xA3\xB6", 36.0},
      {"abc", 0.0},
      {"", 0.0},
      {"inf", 0.0},
      {"1e", 1.0},
      {"1e999", 0.0},
  };
  for (const RealCase& c : reals) EXPECT_EQ(TextToReal(c.t), c.want) << Show(c.t);
  EXPECT_EQ(IntToText(5), "5");
  EXPECT_EQ(IntToText(-12), "-12");
  // kMin64 has no positive int64 counterpart, so writing its digits cannot rely on negating it
  // first.
  EXPECT_EQ(IntToText(kMin64), "-9223372036854775808");
}

// Trailing zeros and a bare decimal point are dropped. 0.1 + 0.2 shows as "0.3" because only 13
// significant digits are written, which is also why 1234567890123 still comes out whole.
TEST(NumberTest, RealToTextAndRoundReal) {
  struct Case {
    double x;
    const char* want;
  };
  const Case texts[] = {
      {1.0, "1"},         {3.0, "3"},
      {1.5, "1.5"},       {227.26, "227.26"},
      {226.98, "226.98"}, {-1294967296.0, "-1294967296"},
      {0.1 + 0.2, "0.3"}, {1234567890123.0, "1234567890123"},
  };
  for (const Case& c : texts) EXPECT_EQ(RealToText(c.x), c.want) << c.want;

  struct RoundCase {
    double x;
    int n;
    double want;
  };
  // Halves round away from zero (2.5 to 3, -0.125 to -0.13). 1.005, whose double lies just below
  // it, is still expected to go up to 1.01. A negative n rounds left of the point, so 1250 with -2
  // gives 1300. n = -400 gives 0, and n = 400 returns the value unchanged.
  const RoundCase rounds[] = {
      {0.0, 2, 0.0},    {1.005, 2, 1.01},     {2.345, 2, 2.35},
      {0.125, 2, 0.13}, {-0.125, 2, -0.13},   {1023.9990234375, 2, 1024.0},
      {1.004, 2, 1.0},  {2.5, 0, 3.0},        {-2.5, 0, -3.0},
      {2.4, 0, 2.0},    {1250.0, -2, 1300.0}, {1249.0, -2, 1200.0},
      {5.0, -400, 0.0}, {5.5, 400, 5.5},
  };
  for (const RoundCase& c : rounds) {
    EXPECT_EQ(RoundReal(c.x, c.n), c.want) << "RoundReal(" << c.x << ", " << c.n << ")";
  }
  // The rounding must land exactly on 1024, or the text would carry decimals.
  EXPECT_EQ(RealToText(RoundReal(1023.9990234375, 2)), "1024");
}

// RealToText writes values of two decimals itself; on them, on their
// neighbours and on values of other shapes it must write what "%.13g" writes.
TEST(NumberTest, RealToTextWritesWhatPrintfWrites) {
  auto printf_text = [](double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.13g", x);
    return std::string(buf);
  };
  // The fixed values cover signed zero, half and sub-half hundredths, the edges near 1e9, and
  // powers of two.
  std::vector<double> values = {0.0, -0.0, 0.01,       -0.01,         0.005,  0.004,  999999999.99,
                                1e9, -1e9, 1e9 - 0.01, 123456789.125, 1024.0, 8192.0, 0.1 + 0.2};
  std::mt19937_64 rng(2013);
  for (int i = 0; i < 50000; ++i) {
    // Sizes in the list (below 1024 or up to 8192 in the last unit), and
    // hundredths of any size up to 10^13, beyond where RealToText writes them.
    const long long k = static_cast<long long>(rng() % 2000000000000000ull) - 1000000000000000ll;
    const long long range = rng() % 2 ? 819200 : 1000000000000000ll;
    const double hundredths = static_cast<double>(k % range) / 100;
    values.push_back(hundredths);
    // The next double up from a hundredth checks values that only look like two decimals.
    values.push_back(std::nextafter(hundredths, 1e300));
    // Thousandths add a third decimal digit.
    values.push_back(static_cast<double>(k) / 1000);
    // rng() >> 11 leaves 53 random bits, which are scaled by 2^-60 up to 2^19 to give values of
    // arbitrary shape.
    values.push_back(
        std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 60));
  }
  // ASSERT stops at the first mismatch among the 200014 values instead of flooding the output.
  for (double x : values) ASSERT_EQ(RealToText(x), printf_text(x)) << x;
}

// Only whole amounts from 1 to 99 are written; 0, 100 and 2.5 give empty text. Tens keep their
// leading digit, so 10 starts with the digit one before the ten sign, as the comment beside it
// shows.
TEST(NumberTest, ChineseAmount) {
  struct Case {
    double x;
    Text want;
  };
  const Case cases[] = {
      {1, "\xD2\xBB\xD4\xAA\xD5\xFB"},                   // 一元整
      {2, "\xB6\xFE\xD4\xAA\xD5\xFB"},                   // 二元整
      {10, "\xD2\xBB\xCA\xAE\xD4\xAA\xD5\xFB"},          // 一十元整
      {16, "\xD2\xBB\xCA\xAE\xC1\xF9\xD4\xAA\xD5\xFB"},  // 一十六元整
      {20, "\xB6\xFE\xCA\xAE\xD4\xAA\xD5\xFB"},          // 二十元整
      {36, "\xC8\xFD\xCA\xAE\xC1\xF9\xD4\xAA\xD5\xFB"},  // 三十六元整
      {99, "\xBE\xC5\xCA\xAE\xBE\xC5\xD4\xAA\xD5\xFB"},  // 九十九元整
      {0, ""},
      {100, ""},
      {2.5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(ChineseAmount(c.x)), Show(c.want)) << c.x;
}

}  // namespace
}  // namespace linkmill
