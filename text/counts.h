// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: texts and buffers count their length in 32 bits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace linkmill::text_counts {

// A larger count is out of range.
inline constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// A length or position that does not fit in 32 bits reads as the largest that does.
inline std::int32_t ClampLength(std::size_t n) {
  return static_cast<std::int32_t>(std::min<std::size_t>(n, kMaxCount));
}

}  // namespace linkmill::text_counts
