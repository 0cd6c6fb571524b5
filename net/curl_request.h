// SPDX-License-Identifier: GPL-3.0-or-later
// One libcurl easy handle with everything a GET of ours sets on it and reads
// back: what HttpClient runs on its own and ConcurrentHttp runs many of at
// once. Inside net/ only.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_get.h"

namespace linkmill {

// What the callbacks of one request gather; reset before each request.
struct Transfer {
  std::int64_t body_cap = 0;
  // Content-Length of the latest response head, 0 when it announced none.
  std::int64_t announced = 0;
  // The latest head named a content coding (gzip ...): curl hands on the body
  // decoded, and the announced length counts the coded bytes.
  bool coded = false;
  bool too_big = false;
  bool body_started = false;
  // Requests that went out on a connection (new or reused), redirects and
  // curl's own retries included.
  long requests_sent = 0;
  ByteBuffer body;
};

class CurlRequest {
 public:
  CurlRequest();
  ~CurlRequest();
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  // False when libcurl could not give a handle.
  bool usable() const {
    return curl_ != nullptr && headers_ != nullptr && post_headers_ != nullptr;
  }
  CURL* curl() const { return curl_; }

  // Sets every option of a GET of url, through unix_socket when it is not
  // empty. A request on a kept handle runs like one on a fresh handle, on a
  // connection that may be kept from before (curl reuses a kept connection
  // only for the same socket).
  void Prepare(const HttpLimits& limits, std::string_view url, const std::string& unix_socket);
  // The same for a POST of body (plain text) in place of the GET.
  void PreparePost(const HttpLimits& limits, std::string_view url, const std::string& unix_socket,
                   std::string body);
  // What the transfer that ended with rc gave.
  FetchResult Finish(CURLcode rc);
  // The result of a fetch of url refused before it went out, when it is:
  // an https address while the CA bundle is refused.
  std::optional<FetchResult> RefusedBeforeFetch(std::string_view url) const;

 private:
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  // A POST also names its body's type, and sends it at once rather than
  // waiting for the server to ask for it.
  curl_slist* post_headers_ = nullptr;
  std::string post_body_;
  // The certificates to trust in place of the system's, read from the file
  // CURL_CA_BUNDLE names; empty for the system's.
  std::string ca_bundle_;
  // CURL_CA_BUNDLE names something that is no bundle: https is not fetched.
  bool ca_refused_ = false;
  bool use_ca_bundle_ = false;
  char error_[CURL_ERROR_SIZE] = {};
  std::string url_;
  std::string unix_socket_;
  Transfer transfer_;
};

}  // namespace linkmill
