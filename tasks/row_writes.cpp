// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/row_writes.h"

namespace linkmill {

void RowWrites::Add(int stages) { rows_.push_back({stages, {}, 0}); }

void RowWrites::Put(StageWrite write) {
  rows_[static_cast<std::size_t>(write.row)].results.push_back(std::move(write));
}

std::vector<StageWrite> RowWrites::Take() {
  std::vector<StageWrite> ready;
  while (head_ < added()) {
    Row& row = rows_[static_cast<std::size_t>(head_)];
    while (row.handed_out < row.results.size()) {
      ready.push_back(std::move(row.results[row.handed_out++]));
    }
    if (static_cast<int>(row.handed_out) < row.stages) break;
    // Assigning {} would keep the buffer (it clears through the
    // initializer-list overload); a row done holds nothing.
    std::vector<StageWrite>().swap(row.results);
    ++head_;
  }
  return ready;
}

}  // namespace linkmill
