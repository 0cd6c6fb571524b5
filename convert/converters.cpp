// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <algorithm>

#include "convert/service_address.h"
#include "links/link.h"
#include "links/link_check.h"
#include "links/lookup_protocol.h"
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

}  // namespace

LinkConverter::LinkConverter(ServiceHosts hosts, const HttpLimits& limits, int parallel)
    : hosts_(std::move(hosts)),
      parallel_(std::max(parallel, 1)),
      http_(Capped(limits), std::max(parallel, 1)) {}

Converted LinkConverter::BdhdToEd2k(std::string_view link) {
  return RunOne(Conversion::kBdhdToEd2k, link);
}

Converted LinkConverter::QvodToBdhd(std::string_view link) {
  return RunOne(Conversion::kQvodToBdhd, link);
}

Converted LinkConverter::RunOne(Conversion conversion, std::string_view link) {
  Start(0, conversion, link);
  for (;;) {
    std::vector<Finished> ended = Wait();
    if (!ended.empty()) return std::move(ended.front().result);
    if (!Busy()) return {{}, ConvertFailure{.fault = ConvertFault::kFetch, .host = {}}};
  }
}

void LinkConverter::Start(std::uint64_t job, Conversion conversion, std::string_view link) {
  Request request{job, conversion, {}, {}, {}};
  if (conversion == Conversion::kBdhdToEd2k) {
    const Link fields = ParseLink(link);
    if (TextLength(fields.hash) != kBdhd.hash_length) {
      ended_.push_back({job, conversion, Fails(ConvertFault::kNoHash)});
      return;
    }
    request.fields = Ed2kFieldsOf(fields);
    if (request.fields.name.empty()) {
      ended_.push_back({job, conversion, Fails(ConvertFault::kNoName)});
      return;
    }
    if (request.fields.size.empty()) {
      ended_.push_back({job, conversion, Fails(ConvertFault::kBadSize)});
      return;
    }
    request.host = hosts_.hash_lookup;
    request.address = ServiceAddressOf(request.host, HashLookupTarget(fields.hash));
  } else {
    request.host = hosts_.link_query;
    request.address = ServiceAddressOf(request.host, LinkQueryTarget(link));
  }
  ++host_states_[request.host].queued;
  queued_.emplace(std::pair{job, started_++}, std::move(request));
}

void LinkConverter::Avoid(const Text& host) {
  HostState& state = host_states_[host];
  if (!state.dead) state.dead = FetchError::kRefused;
}

int LinkConverter::Slots(const HostState& host) const { return host.reached ? parallel_ : 1; }

bool LinkConverter::HasRoom() const {
  for (const Text* host : {&hosts_.hash_lookup, &hosts_.link_query}) {
    const auto it = host_states_.find(*host);
    if (it == host_states_.end() || it->second.dead) continue;
    if (it->second.in_flight + it->second.queued >= Slots(it->second)) return false;
  }
  return true;
}

bool LinkConverter::Busy() const {
  return !queued_.empty() || !in_flight_.empty() || !ended_.empty();
}

void LinkConverter::SendQueued() {
  for (auto it = queued_.begin(); it != queued_.end();) {
    HostState& host = host_states_[it->second.host];
    if (host.dead) {
      --host.queued;
      End(it->second, {.body = {}, .error = *host.dead, .status = 0, .content_type = {}});
    } else if (host.in_flight < Slots(host)) {
      --host.queued;
      ++host.in_flight;
      const std::uint64_t id = started_++;
      http_.Start(id, it->second.address.url, it->second.address.unix_socket);
      in_flight_.emplace(id, std::move(it->second));
    } else {
      ++it;
      continue;
    }
    it = queued_.erase(it);
  }
}

void LinkConverter::End(const Request& request, const FetchResult& answer) {
  ended_.push_back({request.job, request.conversion,
                    request.conversion == Conversion::kBdhdToEd2k
                        ? Ed2kOfAnswer(request.host, request.fields, answer)
                        : BdhdOfAnswer(request.host, answer)});
}

std::vector<LinkConverter::Finished> LinkConverter::Wait(const StopSignal* stop) {
  SendQueued();
  if (ended_.empty() && !in_flight_.empty()) {
    for (ConcurrentHttp::Done& done : http_.Wait(stop)) {
      const auto it = in_flight_.find(done.id);
      if (it == in_flight_.end()) continue;
      HostState& host = host_states_[it->second.host];
      --host.in_flight;
      if (done.result.ConnectFailed()) {
        if (!host.dead) host.dead = done.result.error;
      } else {
        host.reached = true;
      }
      End(it->second, done.result);
      in_flight_.erase(it);
    }
  }
  return std::exchange(ended_, {});
}

}  // namespace linkmill
