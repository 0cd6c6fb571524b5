// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <poll.h>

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

HttpLimits LookupLimits(int seconds) {
  HttpLimits limits;
  limits.total_timeout_ms = static_cast<long>(seconds) * 1000;
  // A connect is bounded by the deadline as well, and tried again within it.
  limits.connect_timeout_ms = std::min(limits.connect_timeout_ms, limits.total_timeout_ms);
  return limits;
}

LinkConverter::LinkConverter(ServiceHosts hosts, const HttpLimits& limits, int parallel,
                             FailurePolicy policy)
    : hosts_(std::move(hosts)),
      parallel_(std::max(parallel, 1)),
      policy_(policy),
      deadline_(std::max(limits.total_timeout_ms, 1L)),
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

LinkConverter::HostState& LinkConverter::StateOf(const Text& host) {
  return host_states_.try_emplace(host, policy_).first->second;
}

void LinkConverter::Start(std::uint64_t job, Conversion conversion, std::string_view link) {
  Request request{job, conversion, {}, {}, {}, {}, {}, {}, 0};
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
  HostState& host = StateOf(request.host);
  // Whoever may write the socket's folder may have put a socket of theirs
  // there: such a socket is not asked, whatever the road that named it.
  if (!host.untrusted) host.untrusted = Text(UnixSocketFolderFault(request.address.unix_socket));
  if (!host.untrusted->empty()) {
    ended_.push_back({job, conversion,
                      {{},
                       ConvertFailure{.fault = ConvertFault::kUntrustedSocket,
                                      .host = request.host,
                                      .detail = *host.untrusted}}});
    return;
  }
  ++host.queued;
  queued_.emplace(std::pair{job, started_++}, std::move(request));
}

void LinkConverter::Avoid(const Text& host) { StateOf(host).health.GiveUp(FetchError::kRefused); }

int LinkConverter::Slots(const HostState& host) const {
  return host.health.Reached() ? parallel_ : 1;
}

bool LinkConverter::HasRoom() const {
  for (const Text* host : {&hosts_.hash_lookup, &hosts_.link_query}) {
    const auto it = host_states_.find(*host);
    if (it == host_states_.end() || it->second.health.GivenUp()) continue;
    if (it->second.in_flight + it->second.queued >= Slots(it->second)) return false;
  }
  return true;
}

bool LinkConverter::Busy() const {
  return !queued_.empty() || !in_flight_.empty() || !ended_.empty();
}

void LinkConverter::SendQueued(Clock::time_point now) {
  for (auto it = queued_.begin(); it != queued_.end();) {
    Request& request = it->second;
    HostState& host = StateOf(request.host);
    if (const auto given_up = host.health.GivenUp()) {
      --host.queued;
      if (request.lookup) --host.retrying;
      End(request, {.body = {}, .error = *given_up, .status = 0, .content_type = {}});
    } else if (request.not_before <= now &&
               host.in_flight + host.retrying - (request.lookup ? 1 : 0) < Slots(host)) {
      --host.queued;
      if (request.lookup) --host.retrying;
      ++host.in_flight;
      if (!request.lookup) request.lookup = host.health.Begin(now, deadline_);
      request.sent_at = now;
      request.answers_at_send = host.health.answers();
      // Every try ends by the lookup's deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(request.lookup->deadline - now);
      const std::uint64_t id = started_++;
      http_.Start(id, request.address.url, request.address.unix_socket,
                  std::max<long>(static_cast<long>(left.count()), 1));
      in_flight_.emplace(id, std::move(request));
    } else {
      ++it;
      continue;
    }
    it = queued_.erase(it);
  }
}

void LinkConverter::Ended(Request request, const FetchResult& answer, Clock::time_point now) {
  HostState& host = StateOf(request.host);
  --host.in_flight;
  Clock::time_point retry_at;
  const HostHealth::Next next = host.health.Ended(*request.lookup, answer.error, now, &retry_at);
  if (host.health.answers() != request.answers_at_send) host.told_slow = false;
  if (next == HostHealth::Next::kRetry) {
    request.not_before = retry_at;
    ++host.queued;
    ++host.retrying;
    // Back in its place in the queue: lowest job first still holds.
    queued_.emplace(std::pair{request.job, started_++}, std::move(request));
    return;
  }
  End(request, answer);
}

void LinkConverter::End(const Request& request, const FetchResult& answer) {
  ended_.push_back({request.job, request.conversion,
                    request.conversion == Conversion::kBdhdToEd2k
                        ? Ed2kOfAnswer(request.host, request.fields, answer)
                        : BdhdOfAnswer(request.host, answer)});
}

std::optional<LinkConverter::Clock::time_point> LinkConverter::NextWake() const {
  std::optional<Clock::time_point> wake;
  const auto sooner = [&wake](Clock::time_point t) {
    if (!wake || t < *wake) wake = t;
  };
  for (const auto& [key, request] : queued_) {
    if (request.lookup) sooner(request.not_before);
  }
  for (const auto& [id, request] : in_flight_) {
    const auto it = host_states_.find(request.host);
    if (it != host_states_.end() && !it->second.told_slow) sooner(request.sent_at + policy_.slow_notice);
  }
  return wake;
}

void LinkConverter::NoteSlowHosts(Clock::time_point now) {
  for (const auto& [id, request] : in_flight_) {
    HostState& host = StateOf(request.host);
    if (host.told_slow || now - request.sent_at < policy_.slow_notice) continue;
    if (host.health.answers() != request.answers_at_send) continue;
    host.told_slow = true;
    slow_.push_back(request.host);
  }
}

std::vector<Text> LinkConverter::TakeSlowHosts() { return std::exchange(slow_, {}); }

std::vector<LinkConverter::Finished> LinkConverter::Wait(const StopSignal* stop) {
  SendQueued(Clock::now());
  for (;;) {
    if (!ended_.empty() || !slow_.empty() || (in_flight_.empty() && queued_.empty())) break;
    if (stop != nullptr && stop->Raised()) break;
    const std::optional<Clock::time_point> wake = NextWake();
    std::optional<std::chrono::milliseconds> most;
    if (wake) {
      most = std::max(std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now()),
                      std::chrono::milliseconds(1));
    }
    if (in_flight_.empty()) {
      // Only tries waiting out their backoff: sleep until the first is due,
      // or until stop.
      pollfd wake_fd{stop != nullptr ? stop->fd() : -1, POLLIN, 0};
      poll(&wake_fd, wake_fd.fd >= 0 ? 1 : 0, most ? static_cast<int>(most->count()) : 200);
      SendQueued(Clock::now());
      continue;
    }
    for (ConcurrentHttp::Done& done : http_.Wait(stop, most)) {
      const auto it = in_flight_.find(done.id);
      if (it == in_flight_.end()) continue;
      Request request = std::move(it->second);
      in_flight_.erase(it);
      Ended(std::move(request), done.result, Clock::now());
    }
    NoteSlowHosts(Clock::now());
    // Tries that are due go out at once; new lookups wait for the next Wait,
    // as the slots freed by what ended do.
    if (ended_.empty()) SendQueued(Clock::now());
  }
  return std::exchange(ended_, {});
}

}  // namespace linkmill
