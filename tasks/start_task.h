// SPDX-License-Identifier: GPL-3.0-or-later
// Starting background tasks on threads that something owns.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace linkmill {

using Task = std::function<void()>;

// Starts a task and says whether it started: the window's and the
// command-line tool's starters run it on a thread that a TaskThreads owns;
// tests may hold the tasks and run them later.
using TaskStarter = std::function<bool(Task)>;

// Runs each task on a thread of its own and joins them all before it is
// gone: no task outlives what it works on. Telling the tasks to stop is
// their owner's business (a task honours the stop signals it was given);
// this only waits for them. Threads whose task has ended are joined at the
// next start, so that a long session keeps no ended threads.
class TaskThreads {
 public:
  TaskThreads() = default;
  // Closes and joins every task, those they started included.
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Runs task on a new thread and returns at once; false when the thread
  // cannot be created or this is closed. Any thread may call it, a task too.
  bool Start(Task task);
  TaskStarter Starter() {
    return [this](Task task) { return Start(std::move(task)); };
  }
  // Refuses every later start: what is being torn down starts nothing new.
  void Close();
  // Returns once every task started so far, and every task they started,
  // has ended. Not to be called from a task of this object.
  void Join();

 private:
  struct Running {
    std::thread thread;
    bool ended = false;
  };
  // Joins and forgets the threads whose task has ended; mutex_ held.
  void JoinEnded();

  std::mutex mutex_;
  // A list, so that a running thread's entry stays where it is while others
  // come and go.
  std::list<Running> running_;
  bool closed_ = false;
};

}  // namespace linkmill
