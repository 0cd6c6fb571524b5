// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "text/bytes.h"

namespace linkmill {

template <typename T>
T* HugePageAllocator<T>::allocate(std::size_t n) {
  constexpr std::size_t kBlock = 2 << 20;
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kBlock) {
    if (void* p = std::malloc(bytes)) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  // Aligned, so that every whole block can be one huge page. The part behind
  // the last whole block keeps small pages: a huge one there would hold 2 MiB
  // for the few bytes past a round size (an 8 MiB file takes 8 MiB and a
  // byte, its string's end one more).
  void* p = nullptr;
  if (posix_memalign(&p, kBlock, bytes) != 0) throw std::bad_alloc();
  madvise(p, bytes / kBlock * kBlock, MADV_HUGEPAGE);  // only advice: refused, small pages
  return static_cast<T*>(p);
}

template struct HugePageAllocator<char>;

namespace {

// Reads go this far at a time where the size is not known (a pipe).
constexpr std::size_t kReadStep = 1 << 16;

// The bytes of fd still to read when it is a regular file; 0 when unknown.
std::size_t BytesLeft(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at >= 0 && info.st_size > at ? static_cast<std::size_t>(info.st_size - at) : 0;
}

enum class ReadOutcome { kRead, kFailed, kTooBig };

// What has been read so far, of every file.
struct Reading {
  InputBytes input;
  std::uint64_t bytes_read = 0;  // zero bytes counted
  std::uint64_t max_input = 0;
  std::string_view line_end;  // the input's first line end, once there is one
};

// Appends the rest of fd to the input, its zero bytes dropped. A regular
// file comes in one read into room made for it: one byte more than its size,
// so that the next read, into that byte, sees the end without making room
// again. kFailed, with errno, when a read failed.
ReadOutcome AppendRest(int fd, Reading& reading) {
  InputBytes& input = reading.input;
  std::size_t used = input.size();
  const std::size_t known = BytesLeft(fd);
  if (reading.bytes_read + known > reading.max_input) return ReadOutcome::kTooBig;
  input.resize(used + (known > 0 ? known + 1 : kReadStep));
  for (;;) {
    if (used == input.size()) input.resize(used + kReadStep);
    const ssize_t got = read(fd, input.data() + used, input.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int reason = errno;
      input.resize(used);
      errno = reason;
      return ReadOutcome::kFailed;
    }
    reading.bytes_read += static_cast<std::uint64_t>(got);
    used += DropZeroBytes(input.data() + used, static_cast<std::size_t>(got));
    if (reading.bytes_read > reading.max_input) return ReadOutcome::kTooBig;
  }
  input.resize(used);
  return ReadOutcome::kRead;
}

// Puts a line end behind the input read so far unless it ends with one.
// from: where the last file's bytes begin, the part not yet searched for
// the input's first line end.
void EndLastLine(Reading& reading, std::size_t from) {
  const std::string_view input(reading.input.data(), reading.input.size());
  if (reading.line_end.empty()) {
    const std::size_t lf = input.find('\n', from);
    if (lf != std::string_view::npos)
      reading.line_end = lf > 0 && input[lf - 1] == '\r' ? "\r\n" : "\n";
  }
  if (input.empty() || input.back() == '\n' || input.back() == '\r') return;
  reading.input.append(reading.line_end.empty() ? std::string_view("\n") : reading.line_end);
}

std::string TooBig(std::uint64_t max_input) {
  return "the input is larger than " + std::to_string(max_input) + " bytes (--max-input)";
}

}  // namespace

std::optional<InputBytes> ReadInput(const Options& options, InputFailure& failure) {
  if (options.address) return InputBytes(options.address->begin(), options.address->end());
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  Reading reading;
  reading.max_input = options.max_input;
  std::size_t file_start = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i];
    if (i > 0) EndLastLine(reading, file_start);
    file_start = reading.input.size();
    const int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      failure = {name + ": " + std::strerror(errno), 2};
      return std::nullopt;
    }
    const ReadOutcome outcome = AppendRest(fd, reading);
    const int reason = errno;
    if (fd != STDIN_FILENO) close(fd);
    if (outcome == ReadOutcome::kFailed) {
      failure = {name + ": " + std::strerror(reason), 2};
      return std::nullopt;
    }
    if (outcome == ReadOutcome::kTooBig) {
      failure = {name + ": " + TooBig(options.max_input), 1};
      return std::nullopt;
    }
  }
  return std::move(reading.input);
}

}  // namespace linkmill
