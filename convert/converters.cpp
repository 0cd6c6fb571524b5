// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <algorithm>

#include "convert/ed2k_link.h"
#include "convert/service_address.h"
#include "links/link.h"
#include "links/link_check.h"
#include "text/text.h"

namespace linkmill {

namespace {

HttpLimits Capped(HttpLimits limits) {
  limits.body_cap = std::min(limits.body_cap, LinkConverter::kAnswerCap);
  return limits;
}

Converted Fails(ConvertFault fault) { return {{}, ConvertFailure{.fault = fault, .host = {}}}; }

// Why an answer that did not fit failed: the request itself, the status the
// service gave, or the answer's content.
Converted Refused(const Text& host, const FetchResult& answer) {
  ConvertFailure failure{.host = host, .fetch = answer.error, .status = answer.status};
  if (!answer.ok() && answer.error != FetchError::kHttpStatus) {
    failure.fault = ConvertFault::kFetch;
  } else if (answer.status == 404) {
    failure.fault = ConvertFault::kNotFound;
  } else if (answer.error == FetchError::kHttpStatus) {
    failure.fault = ConvertFault::kFetch;
  } else {
    failure.fault = ConvertFault::kBadAnswer;
  }
  return {{}, failure};
}

// A request that broke off (cut short, stalled, too big) gives no answer at
// all, whatever arrived of it: a link cut mid-name must not pass for a link.
// The HTTP status alone does not decide; the answer's content does.
bool Arrived(const FetchResult& answer) {
  return answer.ok() || answer.error == FetchError::kHttpStatus;
}

// A "%" of the link goes as "%25": the service decodes the address once, and
// an escape the link itself holds ("%7C" in a page's link) must reach it as
// written, or it reads another hash than the list shows.
Text PercentAsEscape(std::string_view link) {
  Text out;
  for (const char c : link) out += c == '%' ? Text("%25") : Text(1, c);
  return out;
}

}  // namespace

LinkConverter::LinkConverter(ServiceHosts hosts, const HttpLimits& limits)
    : hosts_(std::move(hosts)), client_(Capped(limits)) {}

FetchResult LinkConverter::Ask(const Text& host, std::string_view path_and_query,
                               std::string_view value) {
  if (const auto dead = unreachable_.find(host); dead != unreachable_.end()) {
    return {.body = {}, .error = dead->second, .status = 0};
  }
  const ServiceAddress address = ServiceAddressOf(host, ConcatText({path_and_query, value}));
  FetchResult answer = client_.Get(address.url, address.unix_socket);
  if (answer.ConnectFailed()) unreachable_.emplace(host, answer.error);
  return answer;
}

void LinkConverter::Avoid(const Text& host) { unreachable_.emplace(host, FetchError::kRefused); }

Converted LinkConverter::BdhdToEd2k(std::string_view link) {
  const Link fields = ParseLink(link);
  if (TextLength(fields.hash) != kBdhd.hash_length) return Fails(ConvertFault::kNoHash);
  const Ed2kFields ed2k = Ed2kFieldsOf(fields);
  if (ed2k.name.empty()) return Fails(ConvertFault::kNoName);
  if (ed2k.size.empty()) return Fails(ConvertFault::kBadSize);
  const FetchResult answer = Ask(hosts_.hash_lookup, "/f2e?ID=", fields.hash);
  const Text ed2k_hash = BytesToText(answer.body);
  if (!Arrived(answer) || !IsHexDigits(ed2k_hash, kEd2kHashLength)) {
    return Refused(hosts_.hash_lookup, answer);
  }
  return {Ed2kLink(ed2k, ed2k_hash), {}};
}

Converted LinkConverter::QvodToBdhd(std::string_view link) {
  // The link goes last, so it runs to the end of the address.
  const FetchResult answer =
      Ask(hosts_.link_query, "/queryfid?type=str&url=", PercentAsEscape(link));
  Text bdhd = BytesToText(answer.body);
  // One link and nothing else: no line break, no second link behind it.
  if (!Arrived(answer) || !BdhdLinkFault(bdhd).empty()) {
    return Refused(hosts_.link_query, answer);
  }
  return {std::move(bdhd), {}};
}

}  // namespace linkmill
