// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace linkmill::services {

ProgressLine::ProgressLine(std::string what, std::int64_t total)
    : what_(std::move(what)),
      total_(total),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      next_(start_ + std::chrono::seconds(1)) {}

void ProgressLine::Update(std::int64_t done, std::int64_t lines) {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first line appears a second after construction, and later lines at most every 500 ms.
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(500);
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
  if (total_ > 0) {
    // "\r" goes back to the line's start and "\33[K" erases what a longer earlier line left. The
    // percentage is integer: 150 of 1000 bytes shows 15%.
    std::fprintf(stderr, "\r%s: %lld%%, %lld lines, %lld s\33[K", what_.c_str(),
                 static_cast<long long>(done * 100 / total_), static_cast<long long>(lines),
                 seconds);
  } else {
    std::fprintf(stderr, "\r%s: %lld lines, %lld s\33[K", what_.c_str(),
                 static_cast<long long>(lines), seconds);
  }
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\33[K", stderr);
  std::fflush(stderr);
  shown_ = false;
  // Resetting next_ lets the next Update draw again at once instead of waiting out the interval.
  next_ = std::chrono::steady_clock::now();
}

}  // namespace linkmill::services
