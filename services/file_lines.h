// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a file, read through a buffer of bounded size whatever the
// file holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace linkmill::services {

class FileLines {
 public:
  // A line longer than this is reported cut to nothing; the rest of it is
  // read past, not held.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  explicit FileLines(std::FILE* file) : file_(file) {}

  // The next line without its line end (LF, or CR LF); false at the end of
  // the file or when reading failed. *too_long tells a line cut to nothing.
  bool Next(std::string_view* line, bool* too_long);
  bool failed() const { return failed_; }
  // Bytes taken from the file so far.
  std::int64_t consumed() const { return consumed_; }

 private:
  std::FILE* file_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::int64_t consumed_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace linkmill::services
