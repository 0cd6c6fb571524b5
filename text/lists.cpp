// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/lists.h"

#include <algorithm>
#include <functional>

namespace linkmill {

void SortIntList(IntList& list, bool ascending) {
  if (ascending) {
    std::sort(list.begin(), list.end());
  } else {
    // Sorts in place; std::greater<> puts the largest first, so 1, 9, 5 becomes 9, 5, 1.
    std::sort(list.begin(), list.end(), std::greater<>());
  }
}

}  // namespace linkmill
