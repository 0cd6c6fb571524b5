// SPDX-License-Identifier: GPL-3.0-or-later
// The only network access: HTTP and HTTPS GET on libcurl. A fetch returns the
// body and, beside it, what went wrong; the caller decides how to show it.
// Certificates are checked against the system's store, or against the file
// that the environment variable CURL_CA_BUNDLE names, as curl's own tool does.
// That file is read once, when a handle is made, and only when it is a
// regular file of at most kCaBundleCap bytes: a FIFO or a device there would
// hold a fetch up outside every time limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/types.h"

namespace linkmill {

class StopSignal;

// The bounds of one fetch. Tests shorten them so that a server which never
// answers does not hold them for a minute.
struct HttpLimits {
  // A body, announced or received, above this many bytes gives the empty body.
  std::int64_t body_cap = std::int64_t{64} << 20;
  long connect_timeout_ms = 30'000;
  // A transfer that receives nothing for this long ends like a failed read.
  long stall_seconds = 60;
  // A transfer not finished after this long ends like a failed read.
  long total_timeout_ms = 300'000;
};

// The largest CA bundle read; the system's whole store is a few hundred KiB.
inline constexpr std::int64_t kCaBundleCap = std::int64_t{16} << 20;

enum class FetchError {
  kNone,
  kNoAddress,          // the host name does not resolve
  kRefused,            // nothing listens there
  kConnectTimeout,     // no connection within the connect time-out
  kStalled,            // the answer stopped coming for the stall time
  kTimedOut,           // the whole transfer took longer than its bound
  kTooBig,             // the body passed the size cap; the body is empty
  kCutShort,           // fewer bytes arrived than the answer announced
  kUnsupportedScheme,  // an address we do not fetch (only http and https)
  kHttpStatus,         // the server answered with a status of 400 or more
  kCertificate,        // the server's certificate did not pass the check
  kTls,                // the secure connection failed otherwise
  kCaBundle,           // CURL_CA_BUNDLE names no regular file of a sane size
  kReset,              // the connection was reset or closed before any answer
  kOther,              // any other failure of the transfer
};

struct FetchResult {
  // What the tasks read, whatever the error: with an announced length the body
  // has exactly that length, a missing tail being zero bytes; on a failure
  // before any answer it is empty.
  ByteBuffer body;
  FetchError error = FetchError::kNone;
  // The status of the final answer, 0 when none arrived.
  long status = 0;
  // The Content-Type of the final answer as it came, empty when it had none:
  // it may name the body's character set.
  Text content_type;

  bool ok() const { return error == FetchError::kNone; }
  // No connection could be made: no address, refused or connect time-out.
  bool ConnectFailed() const {
    return error == FetchError::kNoAddress || error == FetchError::kRefused ||
           error == FetchError::kConnectTimeout;
  }
};

// One libcurl handle kept across requests, so that requests to one host reuse
// their connection. Not for use from two threads at once.
class HttpClient {
 public:
  explicit HttpClient(const HttpLimits& limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // With unix_socket, the request goes to the HTTP server on that Unix
  // domain socket instead of to the URL's host, which then only names the
  // Host header. Once stop (when given) is raised, the fetch ends at once
  // like a failed transfer (kOther) and its connection is closed.
  FetchResult Get(std::string_view url, const std::string& unix_socket = {},
                  const StopSignal* stop = nullptr);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  HttpLimits limits_;
};

// One fetch on a handle of its own.
FetchResult HttpGet(std::string_view url, const HttpLimits& limits = {});

}  // namespace linkmill
