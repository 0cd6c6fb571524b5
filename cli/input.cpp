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
#include <vector>

namespace linkmill {

template <typename T>
T* HugePageAllocator<T>::allocate(std::size_t n) {
  constexpr std::size_t kBlock = 2 << 20;
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kBlock) {
    if (void* p = std::malloc(bytes)) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  // Whole aligned blocks, so that every block can be one huge page.
  const std::size_t blocks = (bytes + kBlock - 1) / kBlock * kBlock;
  void* p = std::aligned_alloc(kBlock, blocks);
  if (p == nullptr) throw std::bad_alloc();
  madvise(p, blocks, MADV_HUGEPAGE);  // only advice: refused, the pages are small ones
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

// Appends the rest of fd to input. A regular file comes in one read into room
// made for it: one byte more than its size, so that the next read, into that
// byte, sees the end without making room again. False, with errno, when a
// read failed.
bool AppendRest(int fd, InputBytes& input) {
  std::size_t used = input.size();
  const std::size_t known = BytesLeft(fd);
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
      return false;
    }
    used += static_cast<std::size_t>(got);
  }
  input.resize(used);
  return true;
}

}  // namespace

std::optional<InputBytes> ReadInput(const Options& options, std::string& error) {
  if (options.address) return InputBytes(options.address->begin(), options.address->end());
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  InputBytes input;
  for (const std::string& name : files) {
    const int fd = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    const bool read_all = AppendRest(fd, input);
    const int reason = errno;
    if (fd != STDIN_FILENO) close(fd);
    if (!read_all) {
      error = name + ": " + std::strerror(reason);
      return std::nullopt;
    }
  }
  return input;
}

}  // namespace linkmill
