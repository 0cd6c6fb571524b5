// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/row_store.h"

#include <cstring>

namespace linkmill {

namespace {

// Small cells share blocks of this size; a bigger cell gets a block of its own.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;
constexpr std::size_t kOwnBlockFrom = kBlockSize / 8;

// Marks a serial cell that holds the number of its row's place.
constexpr char kSerialMark = 0;

constexpr std::string_view kTypes[] = {kBdhd.type, kQvod.type, kEd2kType};

}  // namespace

RowStore::CellRef RowStore::Store(std::string_view text) {
  if (text.empty()) return {};
  for (std::string_view type : kTypes) {
    if (text == type) return {type.data(), type.size()};
  }
  char* at = nullptr;
  if (text.size() >= kOwnBlockFrom) {
    blocks_.push_back(std::make_unique<char[]>(text.size()));
    at = blocks_.back().get();
  } else {
    if (free_size_ < text.size()) {
      blocks_.push_back(std::make_unique<char[]>(kBlockSize));
      free_ = blocks_.back().get();
      free_size_ = kBlockSize;
    }
    at = free_;
    free_ += text.size();
    free_size_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

RowStore::CellRef RowStore::StoreWithin(std::string_view text, CellRef within,
                                        bool after_first_bar) {
  const std::string_view outer(within.data == nullptr ? "" : within.data, within.size);
  if (!text.empty() && outer.ends_with(text)) {
    return {within.data + (within.size - text.size()), text.size()};
  }
  if (after_first_bar && !text.empty()) {
    const std::size_t bar = outer.find('|');
    if (bar != std::string_view::npos && outer.substr(bar + 1).starts_with(text)) {
      return {within.data + bar + 1, text.size()};
    }
  }
  return Store(text);
}

void RowStore::AppendStored(const LinkRow& row, bool numbered) {
  StoredRow stored;
  stored[kSerialColumn] = numbered ? CellRef{&kSerialMark, 0} : Store(row[kSerialColumn]);
  stored[kTypeColumn] = Store(row[kTypeColumn]);
  stored[kLinkColumn] = Store(row[kLinkColumn]);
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
  if (cell.data == &kSerialMark) return SerialText(row);
  return cell.data == nullptr ? Text() : Text(cell.data, cell.size);
}

void RowStore::SetCell(int row, int column, std::string_view text) {
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = Store(text);
}

LinkRow RowStore::Row(int row) const {
  LinkRow cells;
  for (int column = 0; column < kColumnCount; ++column) cells[column] = Cell(row, column);
  return cells;
}

std::vector<LinkRow> RowStore::Rows() const {
  std::vector<LinkRow> rows;
  rows.reserve(rows_.size());
  for (int row = 0; row < Size(); ++row) rows.push_back(Row(row));
  return rows;
}

void RowStore::Clear() {
  std::deque<StoredRow>().swap(rows_);
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  free_ = nullptr;
  free_size_ = 0;
}

}  // namespace linkmill
