// SPDX-License-Identifier: GPL-3.0-or-later
// A line on standard error that tells how far a long import has come, shown
// only when standard error is a terminal and the import has run a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace linkmill::services {

class ProgressLine {
 public:
  // total: the bytes to read, 0 when not known.
  ProgressLine(std::string what, std::int64_t total);
  ~ProgressLine() { Clear(); }

  // done: bytes read so far; lines: lines read so far.
  void Update(std::int64_t done, std::int64_t lines);
  // Takes the line away, before another message or at the end.
  void Clear();

 private:
  std::string what_;
  std::int64_t total_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace linkmill::services
