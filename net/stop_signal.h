// SPDX-License-Identifier: GPL-3.0-or-later
// A request to stop that any thread, or a signal handler, may raise, and that
// wakes a transfer loop waiting on the network.
#pragma once

#include <atomic>

namespace linkmill {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Async-signal-safe: one atomic store and one write to a pipe.
  void Raise() noexcept;
  bool Raised() const noexcept { return raised_.load(); }
  // Readable once raised, for poll(); -1 when no pipe could be made, in which
  // case a waiting loop sees the stop at its next time-out.
  int fd() const { return read_fd_; }

 private:
  std::atomic<bool> raised_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "Raise must be signal-safe");
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace linkmill
