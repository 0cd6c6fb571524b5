// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <poll.h>

#include <algorithm>

#include "convert/bulk_lookups.h"
#include "convert/lookup_answers.h"
#include "convert/service_address.h"
#include "links/bulk_lines.h"
#include "links/link.h"
#include "links/lookup_protocol.h"
#include "text/text.h"

namespace linkmill {

namespace {

HttpLimits Capped(HttpLimits limits) {
  limits.body_cap = std::min(limits.body_cap, LinkConverter::kAnswerCap);
  return limits;
}

Converted Fails(ConvertFault fault) { return {{}, ConvertFailure{.fault = fault, .host = {}}}; }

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
  Request request{.job = job, .conversion = conversion, .host = {}, .address = {}};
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
  HostState& host = StateOf(request.host);
  // Whoever may write the socket's folder may have put a socket of theirs
  // there: such a socket is not asked, whatever the road that named it.
  if (!host.untrusted) host.untrusted = Text(UnixSocketFolderFault(request.address.unix_socket));
  if (!host.untrusted->empty()) {
    ended_.push_back({job,
                      conversion,
                      {{},
                       ConvertFailure{.fault = ConvertFault::kUntrustedSocket,
                                      .host = request.host,
                                      .detail = *host.untrusted}}});
    return;
  }
  request.order = {job, started_++};
  Queue(std::move(request));
}

void LinkConverter::Queue(Request request) {
  HostState& host = StateOf(request.host);
  ++host.queued;
  if (request.retry) ++host.retrying;
  // Back in its place in the queue: lowest job first still holds.
  queued_.emplace(request.order, std::move(request));
}

void LinkConverter::Avoid(const Text& host) { StateOf(host).health.GiveUp(FetchError::kRefused); }

int LinkConverter::Requests(const HostState& host) const {
  return host.health.Reached() ? parallel_ : 1;
}

int LinkConverter::Slots(const HostState& host) const {
  return Bulk(host) ? Requests(host) * kBulkBatchKeys : Requests(host);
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
  std::map<Text, std::vector<Request>> waiting;  // for hosts asked in bulk
  for (auto it = queued_.begin(); it != queued_.end();) {
    Request& request = it->second;
    HostState& host = StateOf(request.host);
    const bool given_up = host.health.GivenUp().has_value();
    const bool due = request.not_before <= now;
    // A GET waits for a free request; a try waiting out its backoff holds one.
    const bool get_goes =
        !Bulk(host) && host.requests + host.retrying - (request.retry ? 1 : 0) < Requests(host);
    if (!given_up && (!due || (!Bulk(host) && !get_goes))) {
      ++it;
      continue;
    }
    --host.queued;
    if (request.retry) --host.retrying;
    request.retry = false;
    if (given_up) {
      End(request, {.body = {}, .error = *host.health.GivenUp(), .status = 0, .content_type = {}});
    } else if (Bulk(host)) {
      waiting[request.host].push_back(std::move(request));
    } else {
      const Text name = request.host;
      std::vector<Request> one;
      one.push_back(std::move(request));
      Send(name, false, std::move(one), now);
    }
    it = queued_.erase(it);
  }
  SendBatches(std::move(waiting), now);
}

void LinkConverter::SendBatches(std::map<Text, std::vector<Request>> waiting,
                                Clock::time_point now) {
  for (auto& [name, requests] : waiting) {
    HostState& host = StateOf(name);
    int free = Requests(host) - host.requests;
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
        std::vector<Request> batch(std::make_move_iterator(kind.begin() + next),
                                   std::make_move_iterator(kind.begin() + end));
        next = end;
        Send(name, true, std::move(batch), now);
        --free;
      }
      // What found no free request waits for the next.
      for (; next < kind.size(); ++next) Queue(std::move(kind[next]));
    }
  }
}

void LinkConverter::Send(const Text& name, bool bulk, std::vector<Request> requests,
                         Clock::time_point now) {
  HostState& host = StateOf(name);
  Sent sent{.host = name,
            .bulk = bulk,
            .requests = {},
            .key_lines = {},
            .sent_at = now,
            .answers_at_send = host.health.answers(),
            .ends_at = now};
  for (Request& request : requests) {
    if (!request.lookup) request.lookup = host.health.Begin(now, deadline_);
    sent.ends_at = std::max(sent.ends_at, request.lookup->deadline);
    if (bulk) sent.key_lines.push_back(request.key_line);
  }
  sent.requests = std::move(requests);
  host.in_flight += static_cast<int>(sent.requests.size());
  ++host.requests;
  // Every try ends by its lookups' deadline; a lookup of a batch whose own
  // deadline comes earlier ends on its own then (EndOverdue).
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(sent.ends_at - now);
  const long timeout_ms = std::max<long>(static_cast<long>(left.count()), 1);
  const std::uint64_t id = started_++;
  if (bulk) {
    const ServiceAddress address = ServiceAddressOf(
        name, BulkPathOf(sent.requests.front().conversion == Conversion::kBdhdToEd2k));
    http_.StartPost(id, address.url, BulkBody(sent.key_lines), address.unix_socket, kBulkAnswerCap,
                    timeout_ms);
  } else {
    const ServiceAddress& address = sent.requests.front().address;
    http_.Start(id, address.url, address.unix_socket, timeout_ms);
  }
  in_flight_.emplace(id, std::move(sent));
}

void LinkConverter::Settle(ConcurrentHttp::Done& done, Clock::time_point now) {
  const auto it = in_flight_.find(done.id);
  if (it == in_flight_.end()) return;
  Sent sent = std::move(it->second);
  in_flight_.erase(it);
  const FetchResult& answer = done.result;
  HostState& host = StateOf(sent.host);
  --host.requests;
  std::vector<std::size_t> open;  // the lookups that have not ended apart
  for (std::size_t i = 0; i < sent.requests.size(); ++i) {
    if (!sent.requests[i].ended) open.push_back(i);
  }
  host.in_flight -= static_cast<int>(open.size());
  if (HostFault(answer.error)) {
    // No answer from the host: each lookup is tried again, or ends, as a GET
    // of it would.
    for (const std::size_t i : open) {
      Request& request = sent.requests[i];
      Clock::time_point retry_at;
      if (host.health.Ended(*request.lookup, answer.error, now, &retry_at) ==
          HostHealth::Next::kRetry) {
        request.retry = true;
        request.not_before = retry_at;
        Queue(std::move(request));
      } else {
        End(request, answer);
      }
    }
  } else {
    host.health.Answered();
    if (!sent.bulk) {
      for (const std::size_t i : open) End(sent.requests[i], answer);
    } else if (SpeaksOnlyGet(answer)) {
      // Asked again, one GET each, within the deadlines they have.
      host.get_only = true;
      for (const std::size_t i : open) Queue(std::move(sent.requests[i]));
    } else if (std::optional<std::vector<FetchResult>> each =
                   SplitBulkAnswer(answer, sent.key_lines)) {
      for (const std::size_t i : open) End(sent.requests[i], (*each)[i]);
    } else {
      // No answer to these keys: each fails as a GET that got it would, and a
      // body meant for all of them is no key's answer.
      FetchResult failed = answer;
      failed.body.clear();
      for (const std::size_t i : open) End(sent.requests[i], failed);
    }
  }
  if (host.health.answers() != sent.answers_at_send) host.told_slow = false;
}

void LinkConverter::EndOverdue(Clock::time_point now) {
  for (auto& [id, sent] : in_flight_) {
    for (Request& request : sent.requests) {
      if (request.ended || request.lookup->deadline >= sent.ends_at ||
          request.lookup->deadline > now) {
        continue;
      }
      // Timed out as its own GET would have: the host hears of it as well.
      request.ended = true;
      HostState& host = StateOf(sent.host);
      --host.in_flight;
      const FetchResult timed_out{
          .body = {}, .error = FetchError::kTimedOut, .status = 0, .content_type = {}};
      Clock::time_point unused;
      host.health.Ended(*request.lookup, timed_out.error, now, &unused);
      End(request, timed_out);
    }
  }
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
    if (request.retry) sooner(request.not_before);
  }
  for (const auto& [id, sent] : in_flight_) {
    const auto it = host_states_.find(sent.host);
    if (it != host_states_.end() && !it->second.told_slow)
      sooner(sent.sent_at + policy_.slow_notice);
    for (const Request& request : sent.requests) {
      if (!request.ended && request.lookup->deadline < sent.ends_at) {
        sooner(request.lookup->deadline);
      }
    }
  }
  return wake;
}

void LinkConverter::NoteSlowHosts(Clock::time_point now) {
  for (const auto& [id, sent] : in_flight_) {
    HostState& host = StateOf(sent.host);
    if (host.told_slow || now - sent.sent_at < policy_.slow_notice) continue;
    if (host.health.answers() != sent.answers_at_send) continue;
    host.told_slow = true;
    slow_.push_back(sent.host);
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
    for (ConcurrentHttp::Done& done : http_.Wait(stop, most)) Settle(done, Clock::now());
    EndOverdue(Clock::now());
    NoteSlowHosts(Clock::now());
    // Tries that are due, and lookups a host without bulk requests is to be
    // asked again one GET each, go out at once; new lookups wait for the next
    // Wait, as the slots freed by what ended do.
    if (ended_.empty()) SendQueued(Clock::now());
  }
  return std::exchange(ended_, {});
}

}  // namespace linkmill
