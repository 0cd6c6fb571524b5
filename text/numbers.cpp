// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "text/ascii.h"
#include "text/folding.h"
#include "text/gbk.h"

namespace linkmill {
namespace {

// Reads a text as ToHalfWidth would fold it, one folded character at a time,
// without building the folded copy. A two-byte character that does not fold
// reads as its lead byte, which no number or white space begins with.
class HalfWidthReader {
 public:
  explicit HalfWidthReader(std::string_view t) : t_(t) {}

  bool AtEnd() const {
    // A dangling lead byte is dropped by the folding.
    return i_ >= t_.size() || (i_ + 1 == t_.size() && IsLeadByte(ByteAt(t_, i_)));
  }

  unsigned char Peek() const {
    const unsigned char c = ByteAt(t_, i_);
    if (!IsLeadByte(c)) return c;
    const unsigned char half = HalfWidthOf(c, ByteAt(t_, i_ + 1));
    return half != 0 ? half : c;
  }

  void Next() { i_ += IsLeadByte(ByteAt(t_, i_)) ? 2 : 1; }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

// Reads a text without lead bytes, which the folding leaves as it is.
class PlainReader {
 public:
  explicit PlainReader(std::string_view t) : t_(t) {}
  bool AtEnd() const { return i_ >= t_.size(); }
  unsigned char Peek() const { return ByteAt(t_, i_); }
  void Next() { ++i_; }

 private:
  std::string_view t_;
  std::size_t i_ = 0;
};

bool IsPlain(std::string_view t) {
  return std::none_of(t.begin(), t.end(),
                      [](char c) { return IsLeadByte(static_cast<unsigned char>(c)); });
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The start shared by TextToInt and TextToInt64: skips white space and a
// sign, leaves the reader on the first digit and tells whether the sign was a minus.
template <typename Reader>
bool SkipToDigits(Reader& r) {
  while (!r.AtEnd() && IsSpace(r.Peek())) r.Next();
  bool negative = false;
  if (!r.AtEnd() && (r.Peek() == '+' || r.Peek() == '-')) {
    negative = r.Peek() == '-';
    r.Next();
  }
  return negative;
}

template <typename Reader>
std::int32_t ReadInt(Reader r) {
  const bool negative = SkipToDigits(r);
  std::uint32_t value = 0;  // unsigned, so the wrap is defined
  for (; !r.AtEnd() && IsAsciiDigit(r.Peek()); r.Next()) {
    value = value * 10u + static_cast<std::uint32_t>(r.Peek() - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

template <typename Reader>
std::int64_t ReadInt64(Reader r) {
  const bool negative = SkipToDigits(r);
  // The magnitude saturates one above INT64_MAX, which is INT64_MIN's.
  constexpr std::uint64_t kCap =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1u;
  std::uint64_t value = 0;
  for (; !r.AtEnd() && IsAsciiDigit(r.Peek()); r.Next()) {
    const auto digit = static_cast<std::uint64_t>(r.Peek() - '0');
    value = value > (kCap - digit) / 10u ? kCap : value * 10u + digit;
  }
  if (negative) {
    return value == kCap ? std::numeric_limits<std::int64_t>::min()
                         : -static_cast<std::int64_t>(value);
  }
  return value >= kCap ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(value);
}

}  // namespace

// A text without lead bytes, such as a size field, is read as it is.
std::int32_t TextToInt(std::string_view t) {
  return IsPlain(t) ? ReadInt(PlainReader(t)) : ReadInt(HalfWidthReader(t));
}

std::int64_t TextToInt64(std::string_view t) {
  return IsPlain(t) ? ReadInt64(PlainReader(t)) : ReadInt64(HalfWidthReader(t));
}

double TextToReal(std::string_view t) {
  HalfWidthReader r(t);
  while (!r.AtEnd() && IsSpace(r.Peek())) r.Next();
  // Gather the folded characters that may belong to a decimal number; the
  // parser below takes the longest prefix of them that reads as one.
  std::string number;
  bool negative = false;
  if (!r.AtEnd() && (r.Peek() == '+' || r.Peek() == '-')) {
    negative = r.Peek() == '-';
    r.Next();
  }
  for (; !r.AtEnd(); r.Next()) {
    const unsigned char c = r.Peek();
    if (!IsAsciiDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') break;
    number.push_back(static_cast<char>(c));
  }
  // Only decimal digits may begin the number: from_chars would also read
  // "inf" and "nan", which are not numbers here.
  if (number.empty() || !(IsAsciiDigit(number[0]) || number[0] == '.')) return 0.0;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A value beyond the range of a double reads as unreadable, like no number.
  if (ec != std::errc() || end == number.data()) return 0.0;
  return negative ? -value : value;
}

Text IntToText(std::int64_t i) { return std::to_string(i); }

Text RealToText(double x) {
  // A value of at most two decimals below 10^9, such as every size in the
  // list: the double nearest to k / 100 lies so close to it that "%.13g",
  // which shows at least four decimals of such a value, shows k / 100 with
  // its trailing zeros taken away. Written here, since it is written for
  // every row.
  if (std::fabs(x) < 1e9) {
    const long long k = std::llround(x * 100);
    if (static_cast<double>(k) / 100 == x && (k != 0 || !std::signbit(x))) {
      const unsigned long long magnitude =
          k < 0 ? 0ull - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
      std::array<char, 16> buf;
      char* at = buf.data();
      if (k < 0) *at++ = '-';
      at = std::to_chars(at, buf.data() + buf.size(), magnitude / 100).ptr;
      const unsigned cents = static_cast<unsigned>(magnitude % 100);
      if (cents != 0) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) *at++ = static_cast<char>('0' + cents % 10);
      }
      return Text(buf.data(), at);
    }
  }
  // to_chars writes like "%.13g" in the C locale, whatever locale the process runs in.
  std::array<char, 64> buf{};
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, 13);
  if (ec != std::errc()) return Text();
  return Text(buf.data(), end);
}

double RoundReal(double x, int n) {
  if (x == 0.0 || std::isnan(x)) return x;
  const double magnitude = std::fabs(x);
  // Powers of ten up to 10^22 are exact doubles; pow gives the same values.
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const long long places = n < 0 ? -static_cast<long long>(n) : n;
  const double scale = places < static_cast<long long>(std::size(kExactPowers))
                           ? kExactPowers[places]
                           : std::pow(10.0, std::fabs(static_cast<double>(n)));
  auto round_half_up = [](double y) {
    double whole = 0.0;
    const double fraction = std::modf(y + 1e-12, &whole);
    return fraction >= 0.5 ? whole + 1.0 : whole;
  };
  double result = 0.0;
  if (n > 0) {
    const double y = magnitude * scale;
    // So many decimals that the scaled value overflows: nothing to round.
    if (!std::isfinite(y)) return x;
    result = round_half_up(y) / scale;
  } else if (n == 0) {
    result = round_half_up(magnitude);
  } else {
    // Rounding to a power of ten beyond any double gives 0, not inf * 0.
    if (!std::isfinite(scale)) return std::copysign(0.0, x);
    result = round_half_up(magnitude / scale) * scale;
  }
  return std::copysign(result, x);
}

Text ChineseAmount(double x) {
  static constexpr std::string_view kDigits[] = {
      "\xC1\xE3",  // 零
      "\xD2\xBB",  // 一
      "\xB6\xFE",  // 二
      "\xC8\xFD",  // 三
      "\xCB\xC4",  // 四
      "\xCE\xE5",  // 五
      "\xC1\xF9",  // 六
      "\xC6\xDF",  // 七
      "\xB0\xCB",  // 八
      "\xBE\xC5",  // 九
  };
  constexpr std::string_view kTen = "\xCA\xAE";            // 十
  constexpr std::string_view kWhole = "\xD4\xAA\xD5\xFB";  // 元整
  // Only whole amounts from 1 to 99 are written; anything else is the empty text.
  if (!(x >= 1.0 && x <= 99.0) || x != std::floor(x)) return Text();
  const int v = static_cast<int>(x);
  Text out;
  if (v >= 10) {
    out.append(kDigits[v / 10]);
    out.append(kTen);
    if (v % 10 != 0) out.append(kDigits[v % 10]);
  } else {
    out.append(kDigits[v]);
  }
  out.append(kWhole);
  return out;
}

}  // namespace linkmill
