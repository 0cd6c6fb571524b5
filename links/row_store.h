// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a link list held compactly: a hundred thousand rows of seven
// cells each cost no 700,000 strings of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "links/link.h"
#include "text/types.h"

namespace linkmill {

// Each cell is a view into blocks of bytes that the store owns and never
// moves. A row's file name, hash and extension are views into its link (or
// its name) where they lie there, as they do in the rows the filter makes;
// the type texts are not stored at all, nor a serial cell that holds the
// number of its row's place. Cells may hold any bytes. A cell that is set
// again takes new bytes; the old ones are given back when the rows are
// cleared.
class RowStore {
 public:
  RowStore();
  int Size() const { return static_cast<int>(rows_.size()); }
  // Appends a row, its serial cell as given.
  void Append(const LinkRow& row);
  // Appends a row numbered in its serial cell by its place (SerialText), the
  // serial cell of row left aside.
  void AppendNumbered(const LinkRow& row);
  // Appends a row whose cells are all empty.
  void AppendEmpty();
  // Whether row and column name a cell of the store.
  bool Holds(int row, int column) const {
    return row >= 0 && row < Size() && column >= 0 && column < kColumnCount;
  }
  // Row and column must exist.
  Text Cell(int row, int column) const;
  void SetCell(int row, int column, std::string_view text);
  LinkRow Row(int row) const;
  // Every row, a copy: for the few actions that need the whole list at once.
  std::vector<LinkRow> Rows() const { return Rows(0, Size()); }
  // Rows first to end - 1, those that exist.
  std::vector<LinkRow> Rows(int first, int end) const;
  // Calls visit with every row in order, copied a piece of rows at a time,
  // and the index of the piece's first row: for actions over the whole list
  // that need no copy of all of it at once.
  void ForEachPiece(
      const std::function<void(const std::vector<LinkRow>& piece, int first)>& visit) const;
  // What became of a row's conversion when it failed: the link it started
  // from and why. A failure with an empty reason takes the row's away; the
  // failures go with the rows when they are cleared. Row must exist.
  void SetFailure(int row, const FailedRow& failure);
  // Empty when the row has none.
  FailedRow Failure(int row) const;
  // Its reason alone, valid until the rows are cleared: for a look at every
  // row shown.
  std::string_view FailureReason(int row) const;
  void Clear();

 private:
  // Where a cell's bytes lie: a position among the bytes of all blocks, each
  // block taking the positions after the one before it, and how many bytes
  // there are. Positions below kFirstPosition (row_store.cpp) name the type
  // texts and the serial mark. A cell of kBigCell bytes or more has a block
  // of its own, whose size is the cell's. Eight bytes a cell.
  struct CellRef {
    std::uint64_t at : 40 = 0;
    std::uint64_t size : 24 = 0;
  };
  // Positions of 40 bits reach 1 TiB of cells, more than a list in memory.
  static_assert(sizeof(CellRef) == 8);
  using StoredRow = std::array<CellRef, kColumnCount>;
  struct Block {
    std::uint64_t start = 0;  // the position of its first byte
    std::size_t size = 0;
    std::unique_ptr<char[]> bytes;
  };

  // The bytes of a cell; the serial mark reads empty.
  std::string_view View(CellRef cell) const;
  // A copy of text in the blocks, or a type text where it is one.
  CellRef Store(std::string_view text);
  // A view into within where text lies at its end (or, for a hash, right
  // after the first bar); else a copy.
  CellRef StoreWithin(std::string_view text, CellRef within, bool after_first_bar);
  // Adds a block of size bytes; returns where it starts.
  char* AddBlock(std::size_t size);
  void AppendStored(const LinkRow& row, bool numbered);

  struct StoredFailure {
    CellRef original;
    CellRef reason;  // empty for a row that has no failure
  };

  std::deque<StoredRow> rows_;
  // Each row's failure, by row, once a row has failed; the rows after its
  // end have none.
  std::vector<StoredFailure> failures_;
  // The reason stored last: the failed rows of a convert mostly share one.
  CellRef last_reason_;
  std::vector<Block> blocks_;
  // The position the next block starts at.
  std::uint64_t next_start_;
  // Bytes left in the block that small cells fill, and their position.
  char* free_ = nullptr;
  std::uint64_t free_at_ = 0;
  std::size_t free_size_ = 0;
};

}  // namespace linkmill
