// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

namespace linkmill {

StopSignal::StopSignal() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
}

StopSignal::~StopSignal() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void StopSignal::Raise() noexcept {
  raised_.store(true);
  // One byte is enough to keep the read end readable; a full pipe already is.
  if (write_fd_ >= 0) [[maybe_unused]]
    const ssize_t n = write(write_fd_, "!", 1);
}

}  // namespace linkmill
