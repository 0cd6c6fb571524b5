// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII bytes one at a time: case folding, hexadecimal digits, and whole
// numbers in a range. Only the 26 letters fold and only 0-9, A-F and a-f are
// hexadecimal digits, whatever the locale; every other byte, a GBK lead or
// second byte included, is left as it is. Callers that walk GBK text step
// over second bytes themselves (text/gbk.h).
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace linkmill {

constexpr bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiLetter(unsigned char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }
constexpr bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A..Z to a..z; every other byte as it is.
constexpr char AsciiLower(char c) {
  return IsAsciiUpper(static_cast<unsigned char>(c)) ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr unsigned char AsciiLower(unsigned char c) {
  return IsAsciiUpper(c) ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// a..z to A..Z; every other byte as it is.
constexpr char AsciiUpper(char c) {
  return IsAsciiLower(static_cast<unsigned char>(c)) ? static_cast<char>(c - ('a' - 'A')) : c;
}
constexpr unsigned char AsciiUpper(unsigned char c) {
  return IsAsciiLower(c) ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Whether a and b are the same bytes but for the case of ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The value of a hexadecimal digit in either case, or -1 for any other byte.
constexpr int HexValue(unsigned char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
constexpr int HexValue(char c) { return HexValue(static_cast<unsigned char>(c)); }

// The upper-case digit of the low four bits of v.
constexpr char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 0x0F]; }

// The lower-case digit of the low four bits of v.
constexpr char LowerHexDigit(unsigned v) { return "0123456789abcdef"[v & 0x0F]; }

// A whole number from min to max written in decimal digits alone: no sign, no
// blank, no other byte before or after; nothing for anything else, the empty
// text and a number past the type's range included. Leading zeros are allowed.
template <typename Number>
std::optional<Number> BoundedNumber(std::string_view text, Number min, Number max) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return IsAsciiDigit(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace linkmill
