// SPDX-License-Identifier: GPL-3.0-or-later
// Turning one link into another through the two lookup services: the link,
// or what went wrong.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/ed2k_link.h"
#include "convert/service_address.h"
#include "net/concurrent_http.h"
#include "net/http_get.h"
#include "net/stop_signal.h"
#include "text/types.h"

namespace linkmill {

// Requests a convert keeps in flight to each service host, unless told otherwise.
constexpr int kDefaultParallel = 8;
// The most a setting may ask for; the services allow 128 connections from one address.
constexpr int kMaxParallel = 64;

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
};

struct ConvertFailure {
  ConvertFault fault = ConvertFault::kNoHash;
  Text host;                             // the service asked; empty for kNoHash
  FetchError fetch = FetchError::kNone;  // for kFetch
  long status = 0;                       // the answer's HTTP status, 0 when none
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
// alive, and a host that could not be reached (no address, refused, connect
// time-out) is not tried again: later requests to it fail at once with the
// same reason. Until a first request to a host has been answered, only that
// one goes out to it, so that a host where nothing listens costs one connect.
// With more than one request in flight, the lookups queued for a host go out
// in bulk, many keys a request (convert/bulk_lookups.h); a host that answers
// a bulk request as one without them is asked one key a GET from then on.
// Either way each conversion ends as its own GET would have ended it.
// Not for use from two threads at once.
class LinkConverter {
 public:
  struct Finished {
    std::uint64_t job;
    Conversion conversion;
    Converted result;
  };

  explicit LinkConverter(ServiceHosts hosts, const HttpLimits& limits = {}, int parallel = 1);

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
  // raised.
  std::vector<Finished> Wait(const StopSignal* stop = nullptr);
  // Asks host nothing from now on: its requests fail as where nothing listens.
  void Avoid(const Text& host);

  // A lookup answers a hash or a short link; anything longer is no answer.
  static constexpr std::int64_t kAnswerCap = 4096;

 private:
  using QueueKey = std::pair<std::uint64_t, std::uint64_t>;
  struct Request {
    std::uint64_t job;
    Conversion conversion;
    Text host;
    ServiceAddress address;
    Ed2kFields fields;  // for kBdhdToEd2k: what the answer completes
    Text key_line;      // the key as a line of a bulk request
    QueueKey order{};   // where it stands in the queue
  };
  struct HostState {
    int in_flight = 0;  // conversions
    int queued = 0;
    int requests = 0;  // HTTP requests in flight
    // A request to the host has been answered: its connections can be made.
    bool reached = false;
    // The host answered a bulk request as one that has none.
    bool get_only = false;
    // Why the host could not be reached, once it could not.
    std::optional<FetchError> dead;
  };
  // One HTTP request: a GET of one conversion, or a bulk request of many.
  struct Sent {
    bool bulk = false;
    std::vector<Request> requests;
  };

  Converted RunOne(Conversion conversion, std::string_view link);
  bool Bulk(const HostState& host) const { return parallel_ > 1 && !host.get_only; }
  // Conversions that may be in flight or queued for host.
  int Slots(const HostState& host) const;
  void SendQueued();
  // Sends the queued conversions of hosts asked in bulk, as few requests as
  // the free slots allow.
  void SendBatches(std::map<Text, std::vector<Request>> waiting);
  void Settle(ConcurrentHttp::Done& done);
  void End(const Request& request, const FetchResult& answer);

  ServiceHosts hosts_;
  int parallel_;
  ConcurrentHttp http_;
  std::map<Text, HostState> host_states_;
  // Keyed by job and then by the order of Start.
  std::map<QueueKey, Request> queued_;
  std::map<std::uint64_t, Sent> in_flight_;
  std::vector<Finished> ended_;
  std::uint64_t started_ = 0;
};

}  // namespace linkmill
