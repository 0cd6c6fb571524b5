// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/connection_pool.h"

namespace linkmill::services {

// The pool starts with first when it is given, so a connection already made while opening the
// store is reused instead of connecting again.
ConnectionPool::ConnectionPool(std::unique_ptr<StoreDriver> driver,
                               std::unique_ptr<StoreConnection> first)
    : driver_(std::move(driver)) {
  if (first) idle_.push_back(std::move(first));
}

std::unique_ptr<StoreConnection> ConnectionPool::Acquire(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    // The most recently returned connection goes out first. Idle connections are handed out even
    // during a retry pause, which only holds back new connects.
    if (!idle_.empty()) {
      std::unique_ptr<StoreConnection> c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // Within kRetryPause of a failed connect, callers get the stored reason at once: a failure at
    // time t makes every Acquire that finds no idle connection fail until t plus 500 ms.
    if (std::chrono::steady_clock::now() < retry_at_) {
      *error = failure_;
      return nullptr;
    }
  }
  // Connecting may take a while; other threads go on meanwhile.
  std::unique_ptr<StoreConnection> c = driver_->Connect(error);
  // Only a failure starts a pause, and several threads may be connecting at the same time.
  if (!c) {
    std::lock_guard lock(mutex_);
    retry_at_ = std::chrono::steady_clock::now() + kRetryPause;
    failure_ = *error;
  }
  return c;
}

void ConnectionPool::Release(std::unique_ptr<StoreConnection> connection) {
  std::vector<std::unique_ptr<StoreConnection>> dropped;
  {
    std::lock_guard lock(mutex_);
    // A lost connection also empties the idle list; the swapped-out connections are destroyed with
    // dropped when the function ends.
    if (!connection->Lost()) {
      idle_.push_back(std::move(connection));
      return;
    }
    dropped.swap(idle_);
  }
  // Closed outside the lock: closing may wait on the network.
}

}  // namespace linkmill::services
