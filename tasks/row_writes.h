// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which a convert task's results reach the list: conversions
// run ahead and end in any order, but the list changes as if they had run one
// after another, top to bottom.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "convert/converters.h"
#include "text/types.h"

namespace linkmill {

// One stage's writes to a row, made together: its type cell, then its link.
struct StageWrite {
  int row = 0;
  std::string_view type;
  Text link;
  // On a row's last stage, why its conversion failed when the link is empty.
  std::optional<ConvertFailure> failure;
};

// Holds each stage's writes until every row above its row has been written
// whole and every earlier stage of its own row has been written.
class RowWrites {
 public:
  // Takes the next row down, starting from row 0: how many stages its
  // conversion writes, 0 for a row that is passed over.
  void Add(int stages);
  // The writes of the next stage of write.row, a row already added.
  void Put(StageWrite write);
  // The writes that may be made now, in the order to make them; each is
  // handed out once.
  std::vector<StageWrite> Take();
  // How many rows from the top have had all their writes handed out.
  int done() const { return head_; }
  // How many rows have been added.
  int added() const { return static_cast<int>(rows_.size()); }

 private:
  struct Row {
    int stages = 0;
    std::vector<StageWrite> results;
    std::size_t handed_out = 0;
  };
  std::vector<Row> rows_;
  int head_ = 0;
};

}  // namespace linkmill
