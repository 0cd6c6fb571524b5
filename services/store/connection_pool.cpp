// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/store/connection_pool.h"

namespace linkmill::services {

ConnectionPool::ConnectionPool(std::unique_ptr<StoreDriver> driver,
                               std::unique_ptr<StoreConnection> first, std::string name,
                               StoreNotes notes)
    : driver_(std::move(driver)), name_(std::move(name)), notes_(std::move(notes)) {
  if (first) idle_.push_back(std::move(first));
}

std::unique_ptr<StoreConnection> ConnectionPool::Acquire(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<StoreConnection> c = std::move(idle_.back());
      idle_.pop_back();
      ++in_use_;
      return c;
    }
    // A database that failed is asked again by one thread after the pause;
    // the others meanwhile answer at once rather than wait for it too.
    if (down_ && (probing_ || std::chrono::steady_clock::now() < retry_at_)) {
      *error = failure_;
      return nullptr;
    }
    probing_ = down_;
  }
  // Connecting may take a while; other threads go on meanwhile.
  std::unique_ptr<StoreConnection> c = driver_->Connect(error);
  std::lock_guard lock(mutex_);
  probing_ = false;
  if (!c) {
    NoteDown(*error);
    retry_at_ = std::chrono::steady_clock::now() + kRetryPause;
    failure_ = *error;
  } else {
    NoteBack();
    ++in_use_;
  }
  return c;
}

void ConnectionPool::Release(std::unique_ptr<StoreConnection> connection) {
  std::vector<std::unique_ptr<StoreConnection>> dropped;
  --in_use_;
  {
    std::lock_guard lock(mutex_);
    if (!connection->Lost()) {
      idle_.push_back(std::move(connection));
      return;
    }
    dropped.swap(idle_);
  }
  // Closed outside the lock: closing may wait on the network.
}

void ConnectionPool::MarkDown(const std::string& reason) {
  std::vector<std::unique_ptr<StoreConnection>> dropped;
  std::lock_guard lock(mutex_);
  NoteDown(reason);
  retry_at_ = std::chrono::steady_clock::now() + kRetryPause;
  failure_ = reason;
  dropped.swap(idle_);
}

void ConnectionPool::NoteDown(const std::string& reason) {
  if (!down_ && notes_) notes_(name_ + " does not answer, and is left alone for now: " + reason);
  down_ = true;
  down_flag_ = true;
}

void ConnectionPool::NoteBack() {
  if (down_ && notes_) notes_(name_ + " answers again");
  down_ = false;
  down_flag_ = false;
}

}  // namespace linkmill::services
