// SPDX-License-Identifier: GPL-3.0-or-later
#include "usage/nearest_word.h"

#include <algorithm>

namespace linkmill::usage {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: two back for a swap, the last, the one being filled.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  // Row 0 is the distance from the empty prefix of a to the first j bytes of b: j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
      // For "fitler" and "filter" at i = 4, j = 4, "tl" matches "lt" swapped, so row[4] =
      // before[2] + 1 = 0 + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // The rows rotate: the old before is reused as the next row and filled anew.
    std::swap(before, last);
    std::swap(last, row);
  }
  // After the last swap last holds the final row. When a is empty it is still row 0, giving
  // b.size().
  return last[b.size()];
}

std::optional<std::string> NearestWord(std::string_view word,
                                       const std::vector<std::string>& candidates) {
  std::optional<std::string> nearest;
  std::size_t best = 0;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = EditDistance(word, candidate);
    const std::size_t longer = std::max(word.size(), candidate.size());
    // "ab" against "ac" has distance 1 but 3 > 2, so it is refused. "fitler" against "filter": 3
    // <= 6 passes.
    if (distance > 2 || distance * 3 > longer) continue;
    // Strict less keeps the earliest candidate on a tie.
    if (!nearest || distance < best) {
      nearest = candidate;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace linkmill::usage
