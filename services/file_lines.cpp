// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/file_lines.h"

namespace linkmill::services {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

bool FileLines::Next(std::string_view* line, bool* too_long) {
  *too_long = false;
  while (true) {
    const std::size_t end = buffer_.find('\n', begin_);
    // At the end of the file, a last line without LF is still returned, and so is a too-long line
    // whose held bytes were all dropped, so it shows as a cut line.
    if (end != std::string::npos || (at_end_ && (begin_ < buffer_.size() || *too_long))) {
      const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
      *line = std::string_view(buffer_).substr(begin_, stop - begin_);
      if (line->ends_with('\r')) line->remove_suffix(1);
      if (line->size() > kMaxLineBytes) *too_long = true;
      if (*too_long) *line = {};
      // The LF counts as consumed, but a stripped CR is already inside stop - begin_.
      consumed_ += static_cast<std::int64_t>(stop - begin_ + (end == std::string::npos ? 0 : 1));
      begin_ = stop + (end == std::string::npos ? 0 : 1);
      return true;
    }
    if (at_end_) return false;
    // Returned lines are views into buffer_, so each lasts only until the next call moves or
    // refills it.
    buffer_.erase(0, begin_);
    begin_ = 0;
    // With no LF in more than kMaxLineBytes, the bytes are dropped and counted, and *too_long
    // stays set until the LF or the end arrives.
    if (buffer_.size() > kMaxLineBytes) {
      *too_long = true;
      consumed_ += static_cast<std::int64_t>(buffer_.size());
      buffer_.clear();
    }
    const std::size_t held = buffer_.size();
    buffer_.resize(held + kChunkBytes);
    const std::size_t n = std::fread(buffer_.data() + held, 1, kChunkBytes, file_);
    buffer_.resize(held + n);
    // Only a read of nothing marks the end; a short read does not.
    if (n == 0) {
      at_end_ = true;
      failed_ = std::ferror(file_) != 0;
    }
  }
}

}  // namespace linkmill::services
