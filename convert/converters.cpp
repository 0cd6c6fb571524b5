// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <algorithm>

#include "convert/bulk_lookups.h"
#include "convert/service_address.h"
#include "links/bulk_lines.h"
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
  Request request{job, conversion, {}, {}, {}, {}, {}};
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
    request.key_line = EscapeBulkKey(fields.hash);
  } else {
    request.host = hosts_.link_query;
    request.address = ServiceAddressOf(request.host, LinkQueryTarget(link));
    request.key_line = EscapeQueryLink(link);
  }
  ++host_states_[request.host].queued;
  request.order = {job, started_++};
  queued_.emplace(request.order, std::move(request));
}

void LinkConverter::Avoid(const Text& host) {
  HostState& state = host_states_[host];
  if (!state.dead) state.dead = FetchError::kRefused;
}

int LinkConverter::Slots(const HostState& host) const {
  const int requests = host.reached ? parallel_ : 1;
  return Bulk(host) ? requests * kBulkBatchKeys : requests;
}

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
  std::map<Text, std::vector<Request>> waiting;  // for hosts asked in bulk
  for (auto it = queued_.begin(); it != queued_.end();) {
    HostState& host = host_states_[it->second.host];
    if (host.dead) {
      --host.queued;
      End(it->second, {.body = {}, .error = *host.dead, .status = 0, .content_type = {}});
    } else if (Bulk(host)) {
      --host.queued;
      waiting[it->second.host].push_back(std::move(it->second));
    } else if (host.requests < (host.reached ? parallel_ : 1)) {
      --host.queued;
      ++host.in_flight;
      ++host.requests;
      const std::uint64_t id = started_++;
      http_.Start(id, it->second.address.url, it->second.address.unix_socket);
      in_flight_.emplace(id, Sent{false, {std::move(it->second)}});
    } else {
      ++it;
      continue;
    }
    it = queued_.erase(it);
  }
  SendBatches(std::move(waiting));
}

void LinkConverter::SendBatches(std::map<Text, std::vector<Request>> waiting) {
  for (auto& [name, requests] : waiting) {
    HostState& host = host_states_[name];
    int free = (host.reached ? parallel_ : 1) - host.requests;
    // The queue spread evenly over the free requests, so that the services
    // answer the batches side by side.
    const int count = static_cast<int>(requests.size());
    const int chunk = free > 0 ? std::min(kBulkBatchKeys, (count + free - 1) / free) : 0;
    // Each lookup has a path of its own; the one whose first job is lowest
    // goes first.
    std::vector<Request> kinds[2];
    for (Request& request : requests) {
      kinds[request.conversion == Conversion::kBdhdToEd2k ? 0 : 1].push_back(std::move(request));
    }
    if (!kinds[0].empty() && !kinds[1].empty() && kinds[1].front().order < kinds[0].front().order) {
      std::swap(kinds[0], kinds[1]);
    }
    for (std::vector<Request>& kind : kinds) {
      std::size_t next = 0;
      while (next < kind.size() && free > 0) {
        const std::size_t end = std::min(kind.size(), next + static_cast<std::size_t>(chunk));
        Sent sent{true, {}};
        std::vector<Text> key_lines;
        for (std::size_t i = next; i < end; ++i) {
          key_lines.push_back(kind[i].key_line);
          sent.requests.push_back(std::move(kind[i]));
        }
        next = end;
        const bool hash_lookup = sent.requests.front().conversion == Conversion::kBdhdToEd2k;
        const ServiceAddress address = ServiceAddressOf(name, BulkPathOf(hash_lookup));
        const std::uint64_t id = started_++;
        http_.StartPost(id, address.url, BulkBody(key_lines), address.unix_socket,
                        kBulkAnswerCap);
        host.in_flight += static_cast<int>(sent.requests.size());
        ++host.requests;
        --free;
        in_flight_.emplace(id, std::move(sent));
      }
      // What found no free request waits for the next.
      for (; next < kind.size(); ++next) {
        ++host.queued;
        queued_.emplace(kind[next].order, std::move(kind[next]));
      }
    }
  }
}

void LinkConverter::Settle(ConcurrentHttp::Done& done) {
  const auto it = in_flight_.find(done.id);
  if (it == in_flight_.end()) return;
  Sent sent = std::move(it->second);
  in_flight_.erase(it);
  const FetchResult& answer = done.result;
  HostState& host = host_states_[sent.requests.front().host];
  host.in_flight -= static_cast<int>(sent.requests.size());
  --host.requests;
  if (answer.ConnectFailed()) {
    if (!host.dead) host.dead = answer.error;
  } else {
    host.reached = true;
  }
  if (!sent.bulk || answer.ConnectFailed()) {
    for (const Request& request : sent.requests) End(request, answer);
    return;
  }
  if (SpeaksOnlyGet(answer)) {
    // Asked again, one GET each.
    host.get_only = true;
    for (Request& request : sent.requests) {
      ++host.queued;
      queued_.emplace(request.order, std::move(request));
    }
    return;
  }
  std::vector<Text> key_lines;
  for (const Request& request : sent.requests) key_lines.push_back(request.key_line);
  if (std::optional<std::vector<FetchResult>> each = SplitBulkAnswer(answer, key_lines)) {
    for (std::size_t i = 0; i < sent.requests.size(); ++i) End(sent.requests[i], (*each)[i]);
    return;
  }
  // No answer to these keys: each fails as a GET that got it would, and a
  // body meant for all of them is no key's answer.
  FetchResult failed = answer;
  failed.body.clear();
  for (const Request& request : sent.requests) End(request, failed);
}

void LinkConverter::End(const Request& request, const FetchResult& answer) {
  ended_.push_back({request.job, request.conversion,
                    request.conversion == Conversion::kBdhdToEd2k
                        ? Ed2kOfAnswer(request.host, request.fields, answer)
                        : BdhdOfAnswer(request.host, answer)});
}

std::vector<LinkConverter::Finished> LinkConverter::Wait(const StopSignal* stop) {
  for (;;) {
    SendQueued();
    if (!ended_.empty() || in_flight_.empty()) break;
    std::vector<ConcurrentHttp::Done> done = http_.Wait(stop);
    for (ConcurrentHttp::Done& one : done) Settle(one);
    // A bulk request answered as by a host without them sends its lookups
    // again, as GETs: the wait goes on for them.
    if (!ended_.empty() || done.empty() || (stop != nullptr && stop->Raised())) break;
  }
  return std::exchange(ended_, {});
}

}  // namespace linkmill
