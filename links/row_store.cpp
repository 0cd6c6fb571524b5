// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/row_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace linkmill {

namespace {

// Small cells share blocks of this size; a bigger cell gets a block of its own.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// 256 KiB / 8 = 32 KiB: texts of 32 KiB and up get a block of their own size, so a shared block is
// left with fewer than 32 KiB unused when the next small cell does not fit.
constexpr std::size_t kOwnBlockFrom = kBlockSize / 8;
// A cell this big or bigger does not fit the size of a cell reference; it
// has a block of its own, and a view into it is a copy.
constexpr std::size_t kBigCell = (std::size_t{1} << 24) - 1;

constexpr std::string_view kTypes[] = {kBdhd.type, kQvod.type, kEd2kType};
// The positions that name no stored bytes: the serial mark, then the types.
constexpr std::uint64_t kSerialMark = 1;
constexpr std::uint64_t kFirstType = 2;
// With three types this is 5: position 0 is the empty cell, 1 the serial mark, 2 to 4 the types,
// and the first block's bytes start at 5.
constexpr std::uint64_t kFirstPosition = kFirstType + std::size(kTypes);

}  // namespace

RowStore::RowStore() : next_start_(kFirstPosition) {}

std::string_view RowStore::View(CellRef cell) const {
  if (cell.at < kFirstPosition) {
    return cell.at >= kFirstType ? kTypes[cell.at - kFirstType] : std::string_view();
  }
  // The last block that starts at or before the cell.
  const auto after =
      std::upper_bound(blocks_.begin(), blocks_.end(), std::uint64_t{cell.at},
                       [](std::uint64_t at, const Block& block) { return at < block.start; });
  // The block just before the first one that starts after the cell holds it: with blocks at 5 and
  // 262149, a cell at 300000 lies 37851 bytes into the second.
  const Block& block = *std::prev(after);
  // A saturated size stands for a cell that fills its own block.
  const std::size_t size = cell.size == kBigCell ? block.size : cell.size;
  return {block.bytes.get() + (cell.at - block.start), size};
}

char* RowStore::AddBlock(std::size_t size) {
  blocks_.push_back({next_start_, size, std::make_unique<char[]>(size)});
  next_start_ += size;
  return blocks_.back().bytes.get();
}

RowStore::CellRef RowStore::Store(std::string_view text) {
  if (text.empty()) return {};
  for (std::size_t i = 0; i < std::size(kTypes); ++i) {
    if (text == kTypes[i]) return {kFirstType + i, text.size()};
  }
  CellRef cell;
  char* at = nullptr;
  if (text.size() >= kOwnBlockFrom) {
    cell.at = next_start_;
    at = AddBlock(text.size());
  } else {
    if (free_size_ < text.size()) {
      free_at_ = next_start_;
      free_ = AddBlock(kBlockSize);
      free_size_ = kBlockSize;
    }
    cell.at = free_at_;
    at = free_;
    free_ += text.size();
    free_at_ += text.size();
    free_size_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  // Only texts of kOwnBlockFrom bytes or more can reach kBigCell, so a saturated size always
  // belongs to a cell alone in its block.
  cell.size = std::min(text.size(), kBigCell);
  return cell;
}

RowStore::CellRef RowStore::StoreWithin(std::string_view text, CellRef within,
                                        bool after_first_bar) {
  // Reserved positions hold no bytes to point into, and a view of kBigCell bytes would be read as
  // a whole block, so these are copied.
  if (text.empty() || text.size() >= kBigCell || within.at < kFirstPosition) return Store(text);
  const std::string_view outer = View(within);
  // A name of 5 bytes that ends a 40-byte link at position 100 becomes the cell at 135, size 5, on
  // the link's own bytes.
  if (outer.ends_with(text)) return {within.at + (outer.size() - text.size()), text.size()};
  if (after_first_bar) {
    const std::size_t bar = outer.find('|');
    if (bar != std::string_view::npos && outer.substr(bar + 1).starts_with(text)) {
      return {within.at + bar + 1, text.size()};
    }
  }
  return Store(text);
}

void RowStore::AppendStored(const LinkRow& row, bool numbered) {
  StoredRow stored;
  stored[kSerialColumn] = numbered ? CellRef{kSerialMark, 0} : Store(row[kSerialColumn]);
  stored[kTypeColumn] = Store(row[kTypeColumn]);
  stored[kLinkColumn] = Store(row[kLinkColumn]);
  // The link is stored before the name and the name before the extension, since each may be a view
  // into the one stored just before it.
  stored[kNameColumn] = StoreWithin(row[kNameColumn], stored[kLinkColumn], false);
  stored[kExtensionColumn] = StoreWithin(row[kExtensionColumn], stored[kNameColumn], false);
  stored[kSizeColumn] = Store(row[kSizeColumn]);
  stored[kHashColumn] = StoreWithin(row[kHashColumn], stored[kLinkColumn], true);
  rows_.push_back(stored);
}

void RowStore::Append(const LinkRow& row) { AppendStored(row, false); }

void RowStore::AppendNumbered(const LinkRow& row) { AppendStored(row, true); }

void RowStore::AppendEmpty() { rows_.emplace_back(); }

Text RowStore::Cell(int row, int column) const {
  const CellRef cell = rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  if (cell.at == kSerialMark) return SerialText(row);
  return Text(View(cell));
}

void RowStore::SetCell(int row, int column, std::string_view text) {
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = Store(text);
}

LinkRow RowStore::Row(int row) const {
  LinkRow cells;
  for (int column = 0; column < kColumnCount; ++column) cells[column] = Cell(row, column);
  return cells;
}

std::vector<LinkRow> RowStore::Rows(int first, int end) const {
  // Rows(-5, 3) on a store of 2 rows gives rows 0 and 1; an end before first gives none.
  first = std::clamp(first, 0, Size());
  end = std::clamp(end, first, Size());
  std::vector<LinkRow> rows;
  rows.reserve(static_cast<std::size_t>(end - first));
  for (int row = first; row < end; ++row) rows.push_back(Row(row));
  return rows;
}

void RowStore::ForEachPiece(
    const std::function<void(const std::vector<LinkRow>& piece, int first)>& visit) const {
  // A piece of rows takes a few hundred KiB.
  constexpr int kPieceRows = 1024;
  // With 2500 rows the pieces start at 0, 1024 and 2048, the last holding 452 rows.
  for (int first = 0; first < Size(); first += kPieceRows) {
    visit(Rows(first, first + kPieceRows), first);
  }
}

void RowStore::SetFailure(int row, const FailedRow& failure) {
  const auto index = static_cast<std::size_t>(row);
  // Clearing a failure leaves failures_ at its size and the bytes in their blocks until Clear.
  if (failure.reason.empty()) {
    if (index < failures_.size()) failures_[index] = {};
    return;
  }
  // Growing to the current row count at once spares a resize for each later failed row.
  if (index >= failures_.size()) failures_.resize(rows_.size());
  StoredFailure& stored = failures_[index];
  // A row that fails again mostly fails from the same link.
  if (View(stored.original) != failure.original_link) {
    stored.original = Store(failure.original_link);
  }
  // Consecutive failures with the same reason point at one stored copy.
  if (View(last_reason_) != failure.reason) last_reason_ = Store(failure.reason);
  stored.reason = last_reason_;
}

FailedRow RowStore::Failure(int row) const {
  const auto index = static_cast<std::size_t>(row);
  if (index >= failures_.size()) return {};
  return {Text(View(failures_[index].original)), Text(View(failures_[index].reason))};
}

std::string_view RowStore::FailureReason(int row) const {
  const auto index = static_cast<std::size_t>(row);
  return index < failures_.size() ? View(failures_[index].reason) : std::string_view();
}

void RowStore::Clear() {
  // Swapping with empty containers gives their memory back, which clear() on the vector does not
  // promise.
  std::deque<StoredRow>().swap(rows_);
  std::vector<StoredFailure>().swap(failures_);
  last_reason_ = {};
  std::vector<Block>().swap(blocks_);
  next_start_ = kFirstPosition;
  free_ = nullptr;
  free_at_ = 0;
  free_size_ = 0;
}

}  // namespace linkmill
