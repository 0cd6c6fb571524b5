// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/child_reaper.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace linkmill {

namespace {

// Without a descriptor for the child or for the stop, the loop looks again
// this often.
constexpr int kLookAgainMs = 1000;

// Waits until pid has ended and reaps it, or until stop is raised. The
// child's pidfd wakes the wait when it ends, the stop's pipe when it is raised.
void ReapWhenItEnds(pid_t pid, const StopSignal& stop) {
  const int child = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) break;
    if (stop.Raised()) break;
    pollfd wait[2] = {{stop.fd(), POLLIN, 0}, {child, POLLIN, 0}};
    poll(wait, 2, child >= 0 && stop.fd() >= 0 ? -1 : kLookAgainMs);
  }
  if (child >= 0) close(child);
}

}  // namespace

ChildReaper::~ChildReaper() {
  stop_.Raise();
  std::lock_guard lock(mutex_);
  for (std::thread& thread : threads_) thread.join();
}

void ChildReaper::Watch(pid_t pid) {
  std::lock_guard lock(mutex_);
  try {
    threads_.emplace_back([this, pid] { ReapWhenItEnds(pid, stop_); });
  } catch (const std::system_error&) {
    // No thread to spare: the ended child stays a zombie until this program ends.
  }
}

}  // namespace linkmill
