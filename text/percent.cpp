// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/percent.h"

#include <algorithm>
#include <cstring>

#include "text/ascii.h"

namespace linkmill {

// Decodes a copy, so s is left as it is even when decoding fails.
std::optional<std::string> DecodePercent(std::string_view s, StrayPercent stray) {
  std::string out(s);
  if (!DecodePercentInPlace(out, stray)) return std::nullopt;
  return out;
}

bool DecodePercentInPlace(std::string& s, StrayPercent stray) {
  // Each escape is read before its byte is written, and the bytes are
  // written no further than they are read.
  const std::size_t size = s.size();
  // at is where the next byte is written, i where the next is read; at never passes i, as each
  // three-byte escape writes at most one byte, so memmove moves the plain runs safely.
  std::size_t at = 0;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t percent = std::min(s.find('%', i), size);
    if (at != i) std::memmove(s.data() + at, s.data() + i, percent - i);
    at += percent - i;
    i = percent;
    if (i == size) break;
    // Two bytes must follow the "%": "%4" at the end is stray.
    const int high = size - i >= 3 ? HexValue(s[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(s[i + 2]) : -1;
    if (low < 0) {
      if (stray == StrayPercent::kRefuse) {
        s.resize(at);
        return false;
      }
      // Only the "%" is consumed, so under kKeep "%%41" gives "%A".
      s[at++] = '%';
      ++i;
      continue;
    }
    // "a%41%00b" gives "aAb": the zero escape writes nothing.
    if (high != 0 || low != 0) s[at++] = static_cast<char>(high << 4 | low);
    i += 3;
  }
  s.resize(at);
  return true;
}

bool UnsafeInUrl(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

std::string EncodePercent(std::string_view s, bool (*escaped)(unsigned char)) {
  std::string out;
  // Enough when nothing is escaped; each escaped byte adds two more.
  out.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (escaped(c)) {
      out += '%';
      out += HexDigit(c >> 4);
      out += HexDigit(c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace linkmill
