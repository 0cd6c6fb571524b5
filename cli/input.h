// SPDX-License-Identifier: GPL-3.0-or-later
// What linkmill-cli reads: the files given, one after the other.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/options.h"

namespace linkmill {

// Memory for the bytes of a big input aligned to blocks of 2 MiB, whose whole
// blocks the kernel may back with huge pages: on a big paste the faults of
// its 4 KiB pages cost more than the filter itself. The advice changes only
// where the bytes lie, never what they are.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  explicit HugePageAllocator(const HugePageAllocator<U>&) {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t) { std::free(p); }
  bool operator==(const HugePageAllocator&) const = default;
};

using InputBytes = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

// Why the input could not be read.
struct InputFailure {
  std::string message;  // "FILE: reason"
  int exit_status = 2;  // 2: a file that cannot be read; 1: more than --max-input
};

// The text of the input box, as bytes in the input encoding: the files one
// after the other, "-" (or no file) being standard input; for analyze the
// address given. Zero bytes are dropped as they are read (DropZeroBytes).
// When a file that another follows does not end with a line end (LF or CR),
// one goes between them: the input's first line end, CR LF or LF, and LF
// before there is one. Reading stops with a failure, never a crash, once more
// than options.max_input bytes were read, zero bytes counted; a regular file
// too big is refused before it is read.
std::optional<InputBytes> ReadInput(const Options& options, InputFailure& failure);

}  // namespace linkmill
