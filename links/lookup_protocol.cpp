// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/lookup_protocol.h"

#include "text/percent.h"

namespace linkmill {
namespace {

// A query's value escapes what no URL may carry raw, and also "%" and "#",
// which would otherwise be read as an escape or the start of a fragment.
bool EscapedInQuery(unsigned char c) { return c == '%' || c == '#' || UnsafeInUrl(c); }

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

std::string EscapeQueryLink(std::string_view link) { return EncodePercent(link, EscapedInQuery); }

std::string UnescapeQueryLink(std::string_view sent) {
  if (sent.find('|') != std::string_view::npos) return std::string(sent);
  return *DecodePercent(sent, StrayPercent::kKeep);
}

}  // namespace linkmill
