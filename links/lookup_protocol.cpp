// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/lookup_protocol.h"

#include "text/ascii.h"
#include "text/percent.h"

namespace linkmill {
namespace {

bool EscapedInQuery(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '%':
    case '#':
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

}  // namespace

std::string HashLookupTarget(std::string_view bdhd_hash) {
  std::string target(kHashLookupPath);
  target += "?ID=";
  target += bdhd_hash;
  return target;
}

std::string LinkQueryTarget(std::string_view qvod_link) {
  std::string target(kLinkQueryPath);
  target += "?type=str&url=";
  target += EscapeQueryLink(qvod_link);
  return target;
}

std::string EscapeQueryLink(std::string_view link) {
  std::string out;
  out.reserve(link.size());
  for (const char ch : link) {
    const auto c = static_cast<unsigned char>(ch);
    if (EscapedInQuery(c)) {
      out += '%';
      out += HexDigit(c >> 4);
      out += HexDigit(c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string UnescapeQueryLink(std::string_view sent) {
  if (sent.find('|') != std::string_view::npos) return std::string(sent);
  return *DecodePercent(sent, StrayPercent::kKeep);
}

}  // namespace linkmill
