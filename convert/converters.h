// SPDX-License-Identifier: GPL-3.0-or-later
// Turning one link into another through the two lookup services: the link,
// or what went wrong.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/ed2k_link.h"
#include "convert/host_health.h"
#include "convert/service_address.h"
#include "net/concurrent_http.h"
#include "net/http_get.h"
#include "net/stop_signal.h"
#include "text/types.h"

namespace linkmill {

// Requests a convert keeps in flight to each service host, unless told otherwise.
constexpr int kDefaultParallel = 8;
// The most a setting may ask for; the services allow 512 connections from one
// address, so that 8 clients of one machine fit at this many each.
constexpr int kMaxParallel = 64;
// Seconds one lookup may take, its tries included, unless told otherwise; and
// the most a setting may give.
constexpr int kDefaultLookupTimeout = 10;
constexpr int kMaxLookupTimeout = 600;

// The bounds of a convert's requests, with a lookup deadline of seconds.
HttpLimits LookupLimits(int seconds = kDefaultLookupTimeout);

struct ServiceHosts {
  // Each host[:port], or unix:/path (convert/service_address.h).
  Text hash_lookup;  // of the hash-lookup service
  Text link_query;   // of the link-query service
};

enum class ConvertFault {
  kNoHash,     // the bdhd link has no 32-byte hash: nothing was asked
  kNoName,     // the bdhd link names no file: nothing was asked
  kBadSize,    // the bdhd link's size is no count of bytes: nothing was asked
  kFetch,      // the request failed (see fetch and status)
  kNotFound,   // the service knows no such hash or link
  kBadAnswer,  // the service answered something that is not one link or hash
  kUntrustedSocket,  // the host's socket lies in a folder others may write: not asked
};

struct ConvertFailure {
  ConvertFault fault = ConvertFault::kNoHash;
  Text host;                             // the service asked; empty for kNoHash
  FetchError fetch = FetchError::kNone;  // for kFetch
  long status = 0;                       // the answer's HTTP status, 0 when none
  Text detail = {};  // for kUntrustedSocket: the folder and why it is not trusted
};

struct Converted {
  Text link;  // empty when the conversion failed
  std::optional<ConvertFailure> failure;
};

// Which stage of a conversion: a qvod link goes through both, link query
// first.
enum class Conversion { kQvodToBdhd, kBdhdToEd2k };

// The conversions of one convert task. They run ahead of one another, up to
// `parallel` requests in flight to each service host on connections kept
// alive. With more than one request in flight, the lookups queued for a host
// go out in bulk, many keys a request (convert/bulk_lookups.h); a host that
// answers a bulk request as one without them is asked one key a GET from
// then on. Either way each conversion ends as its own GET would have ended it.
//
// Each lookup has the limits' total time-out as its deadline, its tries
// included, whether it went out alone or in a batch: a lookup in a batch that
// outlives its deadline ends then, timed out, without the rest of the batch.
// A lost connection is tried again, a batch as a GET is, and a host is given
// up only as HostHealth (convert/host_health.h) decides: later requests to it
// fail at once with the same reason. Until a first request to a host has been
// answered, only that one goes out to it, so that a host where nothing
// listens, or nothing answers, costs one request. A Unix socket in a folder
// that is not this user's alone (nor root's) is never asked.
// Not for use from two threads at once.
class LinkConverter {
 public:
  struct Finished {
    std::uint64_t job;
    Conversion conversion;
    Converted result;
  };

  explicit LinkConverter(ServiceHosts hosts, const HttpLimits& limits = {}, int parallel = 1,
                         FailurePolicy policy = {});

  // One conversion, waiting for its answer; not while conversions begun
  // with Start are under way.
  //
  // "ed2k://|file|" name "|" size "|" the service's hash "|/", in the form
  // ed2k clients read (convert/ed2k_link.h); the answer must be 32
  // hexadecimal digits.
  Converted BdhdToEd2k(std::string_view link);
  // The link-query service's answer when it is one well-formed bdhd link.
  Converted QvodToBdhd(std::string_view link);

  // Queues a conversion of link, told apart by job in what Wait returns. Its
  // request goes out at a later Wait, as soon as its host has a free slot;
  // queued requests go out lowest job first.
  void Start(std::uint64_t job, Conversion conversion, std::string_view link);
  // Whether neither service host has every slot taken by requests in flight
  // or queued: a conversion started now would go out at the next Wait.
  bool HasRoom() const;
  // Some conversion has not yet come back from Wait.
  bool Busy() const;
  // Sends what may go out, then returns the conversions that have ended, at
  // least one when any is under way; early, perhaps with none, once stop is
  // raised or a host has become slow (TakeSlowHosts).
  std::vector<Finished> Wait(const StopSignal* stop = nullptr);
  // Asks host nothing from now on: its requests fail as where nothing listens.
  void Avoid(const Text& host);
  // Hosts that have kept a request waiting the policy's slow_notice without
  // answering anything since it went out; each is told once, and again only
  // after it has answered meanwhile.
  std::vector<Text> TakeSlowHosts();

  // A lookup answers a hash or a short link; anything longer is no answer.
  static constexpr std::int64_t kAnswerCap = 4096;

 private:
  using Clock = HostHealth::Clock;
  using QueueKey = std::pair<std::uint64_t, std::uint64_t>;
  // One conversion's lookup.
  struct Request {
    std::uint64_t job;
    Conversion conversion;
    Text host;
    ServiceAddress address;
    Ed2kFields fields = {};   // for kBdhdToEd2k: what the answer completes
    Text key_line = {};       // the key as a line of a bulk request
    QueueKey order = {};      // where it stands in the queue
    // Set when its first try goes out.
    std::optional<HostHealth::Lookup> lookup = {};
    // Queued again after a lost connection, to go out no earlier than
    // not_before.
    bool retry = false;
    Clock::time_point not_before = {};
    // In a batch: ended on its own, its deadline having passed first.
    bool ended = false;
  };
  // One HTTP request: a GET of one lookup, or a bulk request of many.
  struct Sent {
    Text host;
    bool bulk = false;
    std::vector<Request> requests;
    // The keys as asked, for a bulk request.
    std::vector<Text> key_lines;
    // When it went out, and the host's answers then.
    Clock::time_point sent_at;
    std::uint64_t answers_at_send = 0;
    // The latest deadline of its lookups: the request's own time-out.
    Clock::time_point ends_at;
  };
  struct HostState {
    explicit HostState(FailurePolicy policy) : health(policy) {}
    int in_flight = 0;  // lookups
    int queued = 0;     // lookups
    int requests = 0;   // HTTP requests in flight
    // Of the queued, those waiting to be tried again: each holds a request's
    // slot while the host is asked one key a GET.
    int retrying = 0;
    HostHealth health;
    // The host answered a bulk request as one that has none.
    bool get_only = false;
    // Told slow by TakeSlowHosts, and has not answered since.
    bool told_slow = false;
    // Checked once: why its Unix socket is not to be asked, empty when it is.
    std::optional<Text> untrusted;
  };

  Converted RunOne(Conversion conversion, std::string_view link);
  HostState& StateOf(const Text& host);
  bool Bulk(const HostState& host) const { return parallel_ > 1 && !host.get_only; }
  // HTTP requests that may be in flight to host.
  int Requests(const HostState& host) const;
  // Lookups that may be in flight or queued for host.
  int Slots(const HostState& host) const;
  void Queue(Request request);
  void SendQueued(Clock::time_point now);
  // Sends the due lookups of hosts asked in bulk, in as few requests as the
  // free ones allow; what finds none is queued again.
  void SendBatches(std::map<Text, std::vector<Request>> waiting, Clock::time_point now);
  // Sends one GET (bulk false, one lookup) or one bulk request.
  void Send(const Text& host, bool bulk, std::vector<Request> requests, Clock::time_point now);
  void Settle(ConcurrentHttp::Done& done, Clock::time_point now);
  // Ends the lookups in batches whose own deadline has passed.
  void EndOverdue(Clock::time_point now);
  void End(const Request& request, const FetchResult& answer);
  // When Wait has something to do without an answer: a retry due, a lookup
  // in a batch at its deadline, or a host about to be slow.
  std::optional<Clock::time_point> NextWake() const;
  void NoteSlowHosts(Clock::time_point now);

  ServiceHosts hosts_;
  int parallel_;
  FailurePolicy policy_;
  std::chrono::milliseconds deadline_;
  std::vector<Text> slow_;
  ConcurrentHttp http_;
  std::map<Text, HostState> host_states_;
  // Keyed by job and then by the order of Start.
  std::map<QueueKey, Request> queued_;
  std::map<std::uint64_t, Sent> in_flight_;
  std::vector<Finished> ended_;
  std::uint64_t started_ = 0;
};

}  // namespace linkmill
