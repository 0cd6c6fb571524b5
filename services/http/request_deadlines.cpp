// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/http/request_deadlines.h"

#include <sys/socket.h>

#include <algorithm>

namespace linkmill::services {
namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RequestDeadlines::RequestDeadlines(std::chrono::milliseconds budget)
    : budget_(budget), watcher_([this] { Watch(); }) {}

RequestDeadlines::~RequestDeadlines() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

RequestDeadlines::Connection* RequestDeadlines::Add(int fd) {
  auto* connection = new Connection;
  connection->fd = fd;
  Restart(connection);
  std::lock_guard lock(mutex_);
  connections_.insert(connection);
  return connection;
}

void RequestDeadlines::Remove(Connection* connection) {
  {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
  }
  delete connection;
}

void RequestDeadlines::Restart(Connection* connection) const {
  connection->deadline.store(NowMs() + budget_.count(), std::memory_order_relaxed);
}

void RequestDeadlines::Clear(Connection* connection) {
  connection->deadline.store(kNone, std::memory_order_relaxed);
}

void RequestDeadlines::Watch() {
  // A tenth of the budget is as late as a deadline is noticed.
  const auto tick =
      std::clamp(budget_ / 10, std::chrono::milliseconds(20), std::chrono::milliseconds(500));
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, tick, [this] { return stopping_; })) {
    const std::int64_t now = NowMs();
    for (Connection* c : connections_) {
      if (c->deadline.load(std::memory_order_relaxed) > now) continue;
      // The HTTP library sees the end of the stream and closes the connection
      // on its own thread; the socket stays open until Remove has run, which
      // waits for this lock.
      shutdown(c->fd, SHUT_RDWR);
      Clear(c);
    }
  }
}

}  // namespace linkmill::services
