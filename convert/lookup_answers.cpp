// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/lookup_answers.h"

#include <utility>

#include "links/link.h"
#include "links/link_check.h"
#include "text/bytes.h"

namespace linkmill {

namespace {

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

}  // namespace

Converted Ed2kOfAnswer(const Text& host, const Ed2kFields& fields, const FetchResult& answer) {
  const Text ed2k_hash = BytesToText(answer.body);
  if (!Arrived(answer) || !IsHexDigits(ed2k_hash, kEd2kHashLength)) return Refused(host, answer);
  return {Ed2kLink(fields, ed2k_hash), {}};
}

Converted BdhdOfAnswer(const Text& host, const FetchResult& answer) {
  Text bdhd = BytesToText(answer.body);
  // One link and nothing else: no line break, no second link behind it.
  if (!Arrived(answer) || !BdhdLinkFault(bdhd).empty()) return Refused(host, answer);
  return {std::move(bdhd), {}};
}

}  // namespace linkmill
