// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/request.h"

#include <vector>

#include "links/link.h"
#include "links/link_check.h"
#include "links/lookup_protocol.h"
#include "services/hash_key.h"
#include "text/percent.h"

namespace linkmill::services {
namespace {

// The text after the first "?", or nothing when the target has no query.
std::optional<std::string_view> QueryOf(std::string_view target) {
  std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  return target.substr(mark + 1);
}

// The values of every "key=value" parameter of query named key.
std::vector<std::string_view> ValuesOf(std::string_view query, std::string_view key) {
  std::vector<std::string_view> values;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view param = query.substr(0, amp);
    if (param.size() > key.size() && param.starts_with(key) && param[key.size()] == '=') {
      values.push_back(param.substr(key.size() + 1));
    } else if (param == key) {
      values.push_back({});
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return values;
}

LookupKey Refuse(std::string_view fault) { return {{}, fault}; }

}  // namespace

std::optional<std::string> DecodePercentEscapes(std::string_view s) {
  return DecodePercent(s, StrayPercent::kRefuse);
}

LookupKey ParseHashLookupTarget(std::string_view target) {
  std::optional<std::string_view> query = QueryOf(target);
  if (!query) return Refuse("missing query");
  std::vector<std::string_view> ids = ValuesOf(*query, "ID");
  if (ids.empty()) return Refuse("missing ID");
  if (ids.size() > 1) return Refuse("more than one ID");
  std::optional<std::string> id = DecodePercentEscapes(ids.front());
  if (!id) return Refuse("malformed percent escape");
  if (!IsHexDigits(*id, kBdhd.hash_length)) return Refuse("ID is not 32 hexadecimal digits");
  return {UpperHex(*id), {}};
}

LookupKey ParseLinkQueryTarget(std::string_view target) {
  std::optional<std::string_view> query = QueryOf(target);
  if (!query) return Refuse("missing query");
  // The link is the last parameter and may hold "&" of its own, so it starts at
  // the first "url=" that begins a parameter and runs to the end.
  std::size_t url = query->starts_with("url=") ? 0 : query->find("&url=");
  if (url == std::string_view::npos) return Refuse("missing url");
  if (url > 0) ++url;
  std::vector<std::string_view> types = ValuesOf(query->substr(0, url), "type");
  if (types.size() != 1 || types.front() != "str") return Refuse("type is not str");
  // Linkmill escapes "%" and every bar of the link (EscapeQueryLink); a
  // link sent by hand with bars of its own is taken as it is.
  const std::string link = UnescapeQueryLink(query->substr(url + 4));
  if (!link.starts_with(kQvod.prefix)) return Refuse("url is not a qvod link");
  // The list of the window shows the hash of this very reading.
  const Link fields = ParseLink(link);
  if (!IsHexDigits(fields.hash, kQvod.hash_length)) {
    return Refuse("the link's hash is not 40 hexadecimal digits");
  }
  return {UpperHex(fields.hash), {}};
}

}  // namespace linkmill::services
