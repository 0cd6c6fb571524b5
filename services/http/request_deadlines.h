// SPDX-License-Identifier: GPL-3.0-or-later
// A deadline for each request: a connection whose request has not been read
// whole in time is shut down. The HTTP library only times out a connection that
// stays silent, so a client that sends one byte every few seconds would keep its
// connection, and the memory behind it, for as long as it liked.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace linkmill::services {

class RequestDeadlines {
 public:
  // One connection; the watcher shuts down its socket once the deadline passes.
  struct Connection {
    int fd = -1;
    // Milliseconds on the steady clock; kNone while no request is pending.
    std::atomic<std::int64_t> deadline{0};
  };
  static constexpr std::int64_t kNone = INT64_MAX;

  explicit RequestDeadlines(std::chrono::milliseconds budget);
  ~RequestDeadlines();
  RequestDeadlines(const RequestDeadlines&) = delete;
  RequestDeadlines& operator=(const RequestDeadlines&) = delete;

  // A new connection, whose first request starts now.
  Connection* Add(int fd);
  // Must come before the socket is closed: a socket number is reused at once.
  void Remove(Connection* connection);
  // The next request on a kept-alive connection starts now.
  void Restart(Connection* connection) const;
  // The request has been read and answered: nothing is pending.
  static void Clear(Connection* connection);

 private:
  void Watch();

  const std::chrono::milliseconds budget_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_set<Connection*> connections_;
  std::thread watcher_;
};

}  // namespace linkmill::services
