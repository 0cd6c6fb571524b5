// SPDX-License-Identifier: GPL-3.0-or-later
// The text procedures as their algorithms word them: slow, obvious walks that
// the fast implementations must agree with on every input. The tests and the
// fuzz targets compare against them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage.h"
#include "text/radix.h"
#include "text/size.h"
#include "text/text.h"

namespace linkmill::testing {

inline bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// FindText: walk the characters from start and compare at each one.
inline std::int32_t NaiveFind(std::string_view t, std::string_view s, std::int64_t start,
                              bool fold) {
  std::size_t p = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (p >= t.size()) return -1;
  if (s.empty()) return 1;
  auto f = [fold](unsigned char c) { return fold && c >= 'A' && c <= 'Z' ? c + 32 : c; };
  while (p < t.size() && t.size() - p >= s.size()) {
    bool equal = true;
    for (std::size_t i = 0; i < s.size() && equal; ++i) {
      equal = f(static_cast<unsigned char>(t[p + i])) == f(static_cast<unsigned char>(s[i]));
    }
    if (equal) return static_cast<std::int32_t>(p + 1);
    p += IsLeadByte(t[p]) ? 2 : 1;
  }
  return -1;
}

// ReplaceText, on top of the naive search.
inline Text NaiveReplace(std::string_view t, std::string_view s, std::string_view r, bool exact) {
  if (t.empty() || s.empty()) return Text(t);
  Text out;
  std::size_t p = 0;
  while (p < t.size() && t.size() - p >= s.size()) {
    if (NaiveFind(t.substr(p, s.size()), s, 1, !exact) == 1) {
      out += r;
      p += s.size();
    } else {
      const std::size_t n = IsLeadByte(t[p]) ? 2 : 1;
      out += t.substr(p, n);
      p += n;
    }
  }
  return out + Text(t.substr(std::min(p, t.size())));
}

// SplitText: a piece ends at every exact match at a character start; the
// piece after the last delimiter counts only when it is not empty.
inline TextList NaiveSplit(std::string_view t, std::string_view d) {
  TextList pieces;
  if (t.empty()) return pieces;
  if (d.empty()) return {Text(t)};
  std::size_t piece = 0;
  std::size_t p = 0;
  while (p < t.size() && t.size() - p >= d.size()) {
    if (t.substr(p, d.size()) == d) {
      pieces.emplace_back(t.substr(piece, p - piece));
      p += d.size();
      piece = p;
    } else {
      p += IsLeadByte(t[p]) ? 2 : 1;
    }
  }
  if (piece < t.size()) pieces.emplace_back(t.substr(piece));
  return pieces;
}

// ExtractBetween: every search from scratch, and after an unclosed start
// marker the next start marker is tried all the same.
inline TextList LiteralExtract(std::string_view source, std::string_view start,
                               std::string_view end) {
  TextList found;
  std::int64_t p = 1;
  for (;;) {
    const std::int32_t b = FindText(source, start, p, true);
    if (b == -1) return found;
    p = b + static_cast<std::int64_t>(start.size());
    const std::int32_t e = FindText(source, end, p, true);
    if (e != -1) found.push_back(TextMid(source, p, e - p));
  }
}

// The two escapes of a surrogate pair, at a character start and with digits
// below 0x80, written as the four-byte form of their character.
inline Text LiteralJoinSurrogatePairs(std::string_view t) {
  auto unit = [](std::string_view d) {
    std::int32_t v = 0;
    for (char c : d) {
      const std::string_view digits = "0123456789abcdef";
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      const std::size_t at = digits.find(lower);
      if (at == std::string_view::npos || c == 0) return -1;
      v = v * 16 + static_cast<std::int32_t>(at);
    }
    return v;
  };
  Text out;
  std::int64_t p = 1;
  std::size_t done = 0;
  for (;;) {
    const std::int32_t q = FindText(t, "\\u", p, true);
    if (q == -1) break;
    const std::size_t at = static_cast<std::size_t>(q - 1);
    const std::string_view pair = t.substr(at, 12);
    p = q + 1;
    if (pair.size() < 12 || (pair.substr(6, 2) != "\\u" && pair.substr(6, 2) != "\\U")) continue;
    const std::int32_t high = unit(pair.substr(2, 4));
    const std::int32_t low = unit(pair.substr(8, 4));
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) continue;
    // U+10000 and up are GB18030's codes from 90 30 81 30 on, one after the other.
    const std::uint32_t index = ((high - 0xD800u) << 10 | (low - 0xDC00u)) + 189000;
    const char b4 = static_cast<char>(0x30 + index % 10);
    const char b3 = static_cast<char>(0x81 + index / 10 % 126);
    const char b2 = static_cast<char>(0x30 + index / 1260 % 10);
    const char b1 = static_cast<char>(0x81 + index / 12600);
    out += Text(t.substr(done, at - done)) + b1 + b2 + b3 + b4;
    done = at + 12;
    p = static_cast<std::int64_t>(done) + 1;
  }
  return out + Text(t.substr(done));
}

// UnescapeUnicode one escape at a time, once surrogate pairs are joined:
// every escape of the input, in order, replaces every occurrence of its text
// (letter case aside) in the output so far; the next search starts after the
// backslash.
inline Text LiteralUnescapeUnicode(std::string_view input) {
  const Text t = LiteralJoinSurrogatePairs(input);
  Text out(t);
  std::int64_t p = 1;
  for (;;) {
    const std::int32_t q = FindText(t, "\\u", p, true);
    if (q == -1) break;
    const Text e = TextMid(t, q, 6);
    const Text d = TextRight(e, 4);
    const Text g = CodeUnitToGbk(TextToInt(ConvertRadix(d, 16, 10)));
    out = ReplaceText(out, e, g, false);
    p = q + 1;
  }
  return out;
}

// PercentDecode one byte at a time: "%" and two hexadecimal digits give their
// byte (nothing for the byte 0); a "%" without two digits after it stays. The
// bytes are then read as UTF-8 to UTF-16 and the units written as GBK.
inline Text LiteralPercentDecode(std::string_view t) {
  auto hex = [](char c) {
    const std::string_view digits = "0123456789ABCDEF";
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    const std::size_t at = digits.find(upper);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  ByteBuffer out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '%' && i + 2 < t.size() && hex(t[i + 1]) >= 0 && hex(t[i + 2]) >= 0) {
      const int byte = 16 * hex(t[i + 1]) + hex(t[i + 2]);
      if (byte != 0) out.push_back(static_cast<unsigned char>(byte));
      i += 3;
    } else {
      out.push_back(static_cast<unsigned char>(t[i]));
      ++i;
    }
  }
  return WideToGbk(Utf8ToWide(out));
}

// The length of the well-formed UTF-8 sequence at b[i], or 0, read off the
// table of well-formed byte sequences in the Unicode standard.
inline std::size_t WellFormedUtf8Length(const ByteBuffer& b, std::size_t i) {
  struct Row {
    unsigned char first_low, first_high, second_low, second_high;
    std::size_t length;
  };
  static const Row kRows[] = {
      {0x00, 0x7F, 0x00, 0x00, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
      {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
      {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Row& row : kRows) {
    if (b[i] < row.first_low || b[i] > row.first_high) continue;
    if (row.length == 1) return 1;
    if (i + row.length > b.size()) return 0;
    if (b[i + 1] < row.second_low || b[i + 1] > row.second_high) return 0;
    for (std::size_t k = 2; k < row.length; ++k) {
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) return 0;
    }
    return row.length;
  }
  return 0;
}

// PercentDecode as it reads pages that mix escapes with plain GBK: the bytes
// of the escapes as above, then read as UTF-8, except that where the reading
// meets a byte that starts no well-formed sequence and that byte makes a GBK
// character with the next one (lead 0x81..0xFE, second 0x40..0x7E or
// 0x80..0xFE), the two bytes are kept as they are, and so are the four bytes
// of a four-byte form (lead, digit, lead, digit). Everything between kept
// characters converts as in LiteralPercentDecode; a zero byte ends the text.
inline Text LiteralPercentDecodeKeepingGbk(std::string_view t) {
  auto hex = [](char c) {
    const std::string_view digits = "0123456789ABCDEF";
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    const std::size_t at = digits.find(upper);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  ByteBuffer bytes;
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '%' && i + 2 < t.size() && hex(t[i + 1]) >= 0 && hex(t[i + 2]) >= 0) {
      const int byte = 16 * hex(t[i + 1]) + hex(t[i + 2]);
      if (byte != 0) bytes.push_back(static_cast<unsigned char>(byte));
      i += 3;
    } else {
      bytes.push_back(static_cast<unsigned char>(t[i++]));
    }
  }
  auto gbk_pair = [](unsigned char lead, unsigned char second) {
    return lead >= 0x81 && lead <= 0xFE &&
           ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE));
  };
  Text out;
  ByteBuffer utf8;  // read as UTF-8 up to the next kept character
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = WellFormedUtf8Length(bytes, i);
    if (length == 1 && bytes[i] == 0) break;
    const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    const auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    if (length == 0 && i + 3 < bytes.size() && lead(bytes[i]) && digit(bytes[i + 1]) &&
        lead(bytes[i + 2]) && digit(bytes[i + 3])) {
      out += WideToGbk(Utf8ToWide(utf8));
      utf8.clear();
      out.append(reinterpret_cast<const char*>(&bytes[i]), 4);
      i += 4;
      continue;
    }
    if (length == 0 && i + 1 < bytes.size() && gbk_pair(bytes[i], bytes[i + 1])) {
      out += WideToGbk(Utf8ToWide(utf8));
      utf8.clear();
      out.append(reinterpret_cast<const char*>(&bytes[i]), 2);
      i += 2;
      continue;
    }
    const std::size_t take = length == 0 ? 1 : length;
    utf8.insert(utf8.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                bytes.begin() + static_cast<std::ptrdiff_t>(i + take));
    i += take;
  }
  return out + WideToGbk(Utf8ToWide(utf8));
}

// The first text between a start and an end marker, markers found ignoring
// ASCII case: ExtractBetween's result, on the character walk of NaiveFind.
inline Text NaiveFirstBetween(std::string_view source, std::string_view start,
                              std::string_view end) {
  std::int64_t p = 1;
  for (;;) {
    const std::int32_t b = NaiveFind(source, start, p, true);
    if (b == -1) return "\xCE\xB4\xD6\xAA";  // 未知
    p = b + static_cast<std::int64_t>(start.size());
    const std::int32_t e = NaiveFind(source, end, p, true);
    if (e != -1) return Text(source.substr(static_cast<std::size_t>(p - 1), e - p));
  }
}

// NaiveFirstBetween (source, "//", "\xA1"), where an 0xA1 with a digit
// behind it is no match: it is part of a four-byte form, not the first byte
// of full-width punctuation.
inline Text NaiveFirstBeforeFullWidth(std::string_view source) {
  const std::int32_t b = NaiveFind(source, "//", 1, true);
  if (b == -1) return "\xCE\xB4\xD6\xAA";  // 未知
  const std::size_t p = static_cast<std::size_t>(b + 1);
  for (std::size_t at = p; at < source.size(); at += IsLeadByte(source[at]) ? 2 : 1) {
    const bool digit_behind =
        at + 1 < source.size() && source[at + 1] >= '0' && source[at + 1] <= '9';
    if (static_cast<unsigned char>(source[at]) == 0xA1 && !digit_behind) {
      return Text(source.substr(p, at - p));
    }
  }
  return "\xCE\xB4\xD6\xAA";
}

// ScanLinks step by step: split at the marker, test the first bar field's
// length, take the seven candidates from the first "//" to each terminator,
// choose the shortest longer than 40 bytes through a sorted list, clean the
// tail with the three deletions. The scheme is given as its split marker,
// prefix and hash length.
inline Text LiteralScanLinks(std::string_view text, std::string_view marker,
                             std::string_view prefix, std::size_t hash_length) {
  static const char* const kTerminators[] = {"\n", "\r", " ", "\"", "$", "'", "\xA1"};
  Text result;
  for (const Text& segment : NaiveSplit(text, marker)) {
    if (NaiveFirstBetween(segment, "|", "|").size() != hash_length) continue;
    TextList candidates;
    IntList lengths;
    for (const char* terminator : kTerminators) {
      candidates.push_back(terminator[0] == '\xA1' ? NaiveFirstBeforeFullWidth(segment)
                                                   : NaiveFirstBetween(segment, "//", terminator));
      const auto length = static_cast<std::int32_t>(candidates.back().size());
      if (length > 40) lengths.push_back(length);
    }
    if (lengths.empty()) continue;
    std::sort(lengths.begin(), lengths.end(), std::greater<>());
    const Text& body = *std::find_if(candidates.begin(), candidates.end(), [&](const Text& c) {
      return static_cast<std::int32_t>(c.size()) == lengths.back();
    });
    Text link = Text(prefix) + body + "#";
    link = NaiveReplace(link, "|#", "", true);
    link = NaiveReplace(link, "|/#", "", true);
    result += NaiveReplace(link, "#", "", true) + "\r\n";
  }
  return result;
}

// The filter task's result, step by step: the rows (the serial cell left
// empty) and the text the input box is left with.
struct LiteralFilterResult {
  std::vector<std::array<Text, 7>> rows;
  Text clean_text;
};

inline LiteralFilterResult LiteralFilter(std::string_view input) {
  Text text = Text(input) + "\r\n";
  if (NaiveFind(text, "%3A", 1, false) != -1 && NaiveFind(text, "%7C", 1, false) != -1) {
    text = LiteralUnescapeUnicode(
        LiteralPercentDecodeKeepingGbk(NaiveReplace(text, "%u", "\\u", true)));
  }
  struct Scheme {
    const char* marker;
    const char* prefix;
    std::size_t hash_length;
    const char* type;
    std::size_t least_pieces;  // for an extension
  };
  const Scheme schemes[] = {{"bdhd:", "bdhd://", 32, "BDHD", 2},
                            {"qvod:", "qvod://", 40, "QVOD", 1}};
  LiteralFilterResult result;
  for (const Scheme& scheme : schemes) {
    const Text links = LiteralScanLinks(text, scheme.marker, scheme.prefix, scheme.hash_length);
    for (const Text& line : NaiveSplit(links, "\r\n")) {
      if (NaiveFind(line, scheme.prefix, 1, false) == -1) continue;
      const Text size = NaiveFirstBetween(line, "//", "|");
      const Text hash = NaiveFirstBetween(line, "|", "|");
      const Text name = NaiveFirstBetween(line + "#", hash + "|", "#");
      const TextList pieces = NaiveSplit(name, ".");
      const Text extension = pieces.size() >= scheme.least_pieces ? pieces.back() : Text();
      // Sizes are read in 64 bits, as the list shows them.
      result.rows.push_back(
          {"", scheme.type, name, extension, FormatSize(TextToInt64(size), 2, true), hash, line});
    }
    result.clean_text += links;
  }
  return result;
}

// TextToInt on the folded copy: skip white space, take a sign, accumulate
// decimal digits in 32 bits that wrap.
inline std::int32_t LiteralTextToInt(std::string_view t) {
  const Text f = ToHalfWidth(t);
  std::size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || (f[i] >= '\t' && f[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  std::uint32_t v = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10u + (f[i] - '0');
  return static_cast<std::int32_t>(negative ? 0u - v : v);
}

}  // namespace linkmill::testing
