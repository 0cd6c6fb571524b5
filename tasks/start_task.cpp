// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/start_task.h"

#include <system_error>

namespace linkmill {

TaskThreads::~TaskThreads() {
  Close();
  Join();
}

bool TaskThreads::Start(Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  JoinEnded();
  Running& entry = running_.emplace_back();
  try {
    // The entry's thread is set before the task can mark it ended: that
    // takes the lock held here.
    entry.thread = std::thread([this, &entry, task = std::move(task)] {
      task();
      std::lock_guard ended(mutex_);
      entry.ended = true;
    });
    return true;
  } catch (const std::system_error&) {
    running_.pop_back();
    return false;
  }
}

void TaskThreads::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void TaskThreads::Join() {
  for (;;) {
    std::list<Running> joining;
    {
      std::lock_guard lock(mutex_);
      if (running_.empty()) return;
      // Moved out whole: each entry stays at its address for its thread.
      joining.splice(joining.end(), running_);
    }
    // Outside the lock: a task may still start others, joined next round.
    for (Running& running : joining) running.thread.join();
  }
}

void TaskThreads::JoinEnded() {
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->ended) {
      // Its task has returned; the thread ends right after the lock.
      it->thread.join();
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace linkmill
