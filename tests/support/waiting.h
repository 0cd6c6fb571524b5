// SPDX-License-Identifier: GPL-3.0-or-later
// Waits in tests end: a wait that is not over by its deadline fails the test
// with a message instead of hanging until the suite's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace linkmill::testing {

// Far longer than anything a test waits for takes, even under a sanitizer.
constexpr std::chrono::seconds kWaitDeadline{30};

// A flag one thread sets and others wait for.
class Signal {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  // True once set; false when the deadline came first.
  [[nodiscard]] bool Wait(std::chrono::milliseconds deadline = kWaitDeadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Asks done() again and again until it holds; false when the deadline came first.
template <typename Done>
[[nodiscard]] bool PollUntil(Done&& done, std::chrono::milliseconds deadline = kWaitDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace linkmill::testing
