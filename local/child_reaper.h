// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for the child processes this program starts and does not wait for
// itself (the lookup services), so that none stays a zombie while it runs.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

#include "net/stop_signal.h"

namespace linkmill {

// Reaps each child it is given once it ends, on threads it owns. When it
// goes it stops waiting and joins them: children that still run (services
// outlive the program that started them) are the system's to reap once this
// program has ended.
class ChildReaper {
 public:
  ChildReaper() = default;
  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  // Reaps pid, a child of this process, when it ends. A child it cannot
  // make a thread for stays a zombie until this program ends.
  void Watch(pid_t pid);

 private:
  StopSignal stop_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace linkmill
