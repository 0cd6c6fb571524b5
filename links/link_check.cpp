// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/link_check.h"

#include <algorithm>

#include "links/link.h"
#include "text/ascii.h"

namespace linkmill {

namespace {

bool IsHex(char c) { return HexValue(c) >= 0; }

bool IsDigit(char c) { return IsAsciiDigit(static_cast<unsigned char>(c)); }

}  // namespace

// A length mismatch returns false before any byte is examined, so an empty s is accepted only when
// length is 0.
bool IsHexDigits(std::string_view s, std::size_t length) {
  return s.size() == length && std::all_of(s.begin(), s.end(), IsHex);
}

// Checks run in order (prefix, size, hash, name), and the first fault found is returned.
std::string_view BdhdLinkFault(std::string_view link) {
  if (!link.starts_with(kBdhd.prefix)) return "the link does not begin with \"bdhd://\"";
  std::string_view rest = link.substr(kBdhd.prefix.size());
  std::size_t bar = rest.find('|');
  // With no bar, substr(0, npos) is the whole rest; the npos test below rejects that case first.
  const std::string_view size = rest.substr(0, bar);
  if (bar == std::string_view::npos || size.empty() ||
      !std::all_of(size.begin(), size.end(), IsDigit)) {
    return "the link has no decimal size followed by \"|\"";
  }
  rest = rest.substr(bar + 1);
  bar = rest.find('|');
  // A 31-digit hash or a missing second bar fails here.
  if (bar == std::string_view::npos ||
      !IsHexDigits(rest.substr(0, bar), static_cast<std::size_t>(kBdhd.hash_length))) {
    return "the link's hash is not 32 hexadecimal digits between two \"|\"";
  }
  const std::string_view name = rest.substr(bar + 1);
  if (name.empty()) return "the link has no file name";
  // Only ASCII control bytes and "#" are refused, so bytes of 0x80 and above, as in GBK names,
  // pass.
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return "the link's file name holds a control character";
    if (c == '#') return "the link's file name holds \"#\"";
  }
  return {};
}

}  // namespace linkmill
