// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cut.h"

#include <algorithm>

#include "text/counts.h"

namespace linkmill {

using text_counts::ClampLength;
using text_counts::kMaxCount;

// Lengths past 32 bits read as the largest 32-bit count through ClampLength, so a huge view never
// wraps to a negative length.
std::int32_t TextLength(std::string_view t) { return ClampLength(t.size()); }

Text TextLeft(std::string_view t, std::int64_t n) {
  if (n <= 0) return Text();
  // An n above the length takes the whole text: TextLeft("abc", 5) gives "abc".
  return Text(t.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(n, t.size()))));
}

Text TextRight(std::string_view t, std::int64_t n) {
  if (n <= 0) return Text();
  // k never exceeds the size, so the subtraction below cannot wrap.
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, t.size()));
  return Text(t.substr(t.size() - k));
}

Text TextMid(std::string_view t, std::int64_t start, std::int64_t n) {
  // start counts from 1: TextMid("hello", 2, 3) gives from 1, k = min(3, 4) = 3, so "ell"; start 6
  // is past the end and gives the empty text.
  if (start < 1 || n <= 0 || static_cast<std::uint64_t>(start) > t.size()) return Text();
  const std::size_t from = static_cast<std::size_t>(start - 1);
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, t.size() - from));
  return Text(t.substr(from, k));
}

Text ConcatText(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  // The sizes are summed first so that the output reserves its room once.
  for (std::string_view p : parts) total += p.size();
  Text out;
  out.reserve(total);
  for (std::string_view p : parts) out.append(p);
  return out;
}

Text BlankText(std::int64_t n) {
  // Counts above kMaxCount give the empty text, just as counts below 1 do.
  if (n < 1 || n > kMaxCount) return Text();
  return Text(static_cast<std::size_t>(n), ' ');
}

}  // namespace linkmill
