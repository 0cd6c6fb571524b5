// SPDX-License-Identifier: GPL-3.0-or-later
// Many plain HTTP GETs in flight at once on the calling thread, through
// libcurl's multi interface: one connection cache for all of them, whose
// connections are kept alive and reused.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_get.h"
#include "net/stop_signal.h"

namespace linkmill {

class CurlRequest;

class ConcurrentHttp {
 public:
  struct Done {
    std::uint64_t id;
    FetchResult result;
  };

  // Opens at most per_host connections to one host at a time; a GET started
  // beyond that waits inside libcurl for one of them.
  ConcurrentHttp(const HttpLimits& limits, int per_host);
  // Drops the GETs still in flight and closes their connections.
  ~ConcurrentHttp();
  ConcurrentHttp(const ConcurrentHttp&) = delete;
  ConcurrentHttp& operator=(const ConcurrentHttp&) = delete;

  // Starts a GET of url, told apart by id in what Wait returns. Each GET runs
  // like HttpGet's, with its bounds, its errors and its redirects, through
  // unix_socket when it is not empty. A total_timeout_ms above 0 bounds this
  // GET in place of the limits' own total time-out.
  void Start(std::uint64_t id, std::string_view url, const std::string& unix_socket = {},
             long total_timeout_ms = 0);
  // The same for a POST of body, whose answer may be up to body_cap bytes.
  void StartPost(std::uint64_t id, std::string_view url, std::string body,
                 const std::string& unix_socket, std::int64_t body_cap,
                 long total_timeout_ms = 0);
  int Running() const;

  // Moves the GETs on until at least one has ended and returns those that
  // have, in the order they ended. Returns empty at once when none runs, and
  // early (with what has ended, perhaps nothing) once stop is raised or,
  // when most is given, once that long has passed.
  std::vector<Done> Wait(const StopSignal* stop = nullptr,
                         std::optional<std::chrono::milliseconds> most = std::nullopt);

 private:
  struct State;
  std::unique_ptr<State> state_;
  void Begin(std::uint64_t id, std::string_view url,
             const std::function<void(CurlRequest&)>& prepare);
};

}  // namespace linkmill
