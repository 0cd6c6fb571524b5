// SPDX-License-Identifier: GPL-3.0-or-later
// Turning one link into another through the two lookup services: the link,
// or what went wrong.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "net/http_get.h"
#include "text/types.h"

namespace linkmill {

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

// The conversions of one convert task. Its requests share one connection per
// host, and a host that could not be reached (no address, refused, connect
// time-out) is not tried again: later requests to it fail at once with the
// same reason. Not for use from two threads at once.
class LinkConverter {
 public:
  explicit LinkConverter(ServiceHosts hosts, const HttpLimits& limits = {});

  // "ed2k://|file|" name "|" size "|" the service's hash "|/", in the form
  // ed2k clients read (convert/ed2k_link.h); the answer must be 32
  // hexadecimal digits.
  Converted BdhdToEd2k(std::string_view link);
  // The link-query service's answer when it is one well-formed bdhd link.
  Converted QvodToBdhd(std::string_view link);

  // Asks host nothing from now on: its requests fail as where nothing listens.
  void Avoid(const Text& host);

  // A lookup answers a hash or a short link; anything longer is no answer.
  static constexpr std::int64_t kAnswerCap = 4096;

 private:
  FetchResult Ask(const Text& host, std::string_view path_and_query, std::string_view value);

  ServiceHosts hosts_;
  HttpClient client_;
  std::map<Text, FetchError> unreachable_;
};

}  // namespace linkmill
