// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/task_group.h"

#include <system_error>
#include <thread>

namespace linkmill {

bool TaskGroup::Start(Task task) {
  {
    std::lock_guard lock(mutex_);
    // The count rises before the thread exists, so a task that starts another keeps running_ above
    // zero until both end.
    ++running_;
  }
  auto run = [this, task = std::move(task)] {
    task();
    std::lock_guard lock(mutex_);
    if (--running_ == 0) done_.notify_all();
  };
  try {
    std::thread(std::move(run)).detach();
    return true;
  } catch (const std::system_error&) {
    // Not started: nothing to wait for.
    std::lock_guard lock(mutex_);
    // A thread that could not be made undoes its own count, and wakes Wait if that count was the
    // last.
    if (--running_ == 0) done_.notify_all();
    return false;
  }
}

void TaskGroup::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace linkmill
