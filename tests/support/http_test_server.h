// SPDX-License-Identifier: GPL-3.0-or-later
// An HTTP or HTTPS server for the network tests: cpp-httplib on 127.0.0.1 with
// an ephemeral port, recording every request it receives, in arrival order.
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace linkmill::testing {

struct RecordedRequest {
  std::string target;  // the request target as it arrived, escapes undecoded
  httplib::Headers headers;
  std::string method;
};

// A server's certificate and its key, PEM files.
struct TlsFiles {
  std::string certificate;
  std::string key;
};

class HttpTestServer {
 public:
  HttpTestServer();
  // An HTTPS server with that certificate.
  explicit HttpTestServer(const TlsFiles& tls);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Routes are added before Start.
  void Get(const std::string& pattern, httplib::Server::Handler handler);
  void Post(const std::string& pattern, httplib::Server::Handler handler);
  void Start();
  void Stop();

  // "127.0.0.1:port", and "http://" (or "https://") + that + path.
  std::string Host() const;
  std::string Url(std::string_view path) const;

  std::vector<RecordedRequest> Requests();
  std::vector<std::string> Targets();

 private:
  void Bind();

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http://";
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// %XX escapes replaced by their bytes, nothing else changed.
std::string PercentDecodeTarget(std::string_view target);

}  // namespace linkmill::testing
