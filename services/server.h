// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP face of the services: the hash lookup "/f2e?ID=" and the link query
// "/queryfid?type=str&url=", answered from a Store; both in bulk, POST "/f2e"
// and POST "/queryfid" with a body of keys (links/bulk_lines.h); "/health"
// for load balancers and "/metrics" for Prometheus.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "services/http/http_server.h"
#include "services/metrics.h"
#include "services/store/store.h"

namespace linkmill::services {

class Server {
 public:
  explicit Server(Store& store, const HttpLimits& limits = {});

  // Binds host and port, port 0 choosing a free one; the bound port, or
  // nothing with the reason in *error.
  std::optional<int> Bind(const std::string& host, int port, std::string* error) {
    return http_.Bind(host, port, error);
  }
  // Serves a listening socket made elsewhere, taking it over.
  void ServeSocket(int fd) { http_.ServeSocket(fd); }
  // Writes a line for every request to log, or none when null; before Run.
  void LogRequestsTo(std::FILE* log) { http_.LogRequestsTo(log); }
  // Makes Run end once no connection is open and no request came for idle; zero never.
  void StopWhenIdleFor(std::chrono::seconds idle) { http_.StopWhenIdleFor(idle); }
  // Answers requests until Stop or the idle time; false, with the reason in
  // *error, when the server could not start.
  bool Run(std::string* error) { return http_.Run(error); }
  bool StoppedIdle() const { return http_.StoppedIdle(); }
  // Ends Run, or keeps it from starting; safe from any thread, at any time.
  void Stop() { http_.Stop(); }

 private:
  HttpAnswer Answer(std::string_view target);
  HttpAnswer Route(std::string_view path, std::string_view target);
  HttpAnswer AnswerHashLookup(std::string_view target);
  HttpAnswer AnswerLinkQuery(std::string_view target);
  HttpAnswer AnswerHealth();
  HttpAnswer AnswerBulk(std::string_view target, std::string_view body);

  Store& store_;
  Metrics metrics_;
  HttpServer http_;
};

}  // namespace linkmill::services
