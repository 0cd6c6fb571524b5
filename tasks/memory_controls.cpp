// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/memory_controls.h"

#include "links/filter.h"
#include "tasks/log.h"

namespace linkmill {

// Rows and log start empty; the log holds nothing until ResetLog or AppendLog.
MemoryControls::MemoryControls(Text input) : input_(std::move(input)) {}

Text MemoryControls::ReadInput() {
  std::lock_guard lock(mutex_);
  return input_;
}

void MemoryControls::WriteInput(Text text) {
  std::lock_guard lock(mutex_);
  input_ = std::move(text);
}

// Stores the bare message, not FirstLogLine's stamped text, since LogMessages returns messages
// without stamps; afterwards the log holds exactly one entry.
void MemoryControls::ResetLog() {
  std::lock_guard lock(mutex_);
  log_.assign(1, Text(kLogReady));
}

void MemoryControls::AppendLog(const Text& message) {
  std::lock_guard lock(mutex_);
  log_.push_back(message);
}

int MemoryControls::RowCount() {
  std::lock_guard lock(mutex_);
  return rows_.Size();
}

// The new row's index is the size after appending, less one: with 3 rows it returns 3.
int MemoryControls::AppendRow() {
  std::lock_guard lock(mutex_);
  rows_.AppendEmpty();
  return rows_.Size() - 1;
}

void MemoryControls::AppendRows(std::vector<LinkRow> rows) {
  std::lock_guard lock(mutex_);
  for (const LinkRow& row : rows) rows_.AppendNumbered(row);
}

// NewRows picks from rows against the store under the same lock, so no other call can change the
// list between the check and the append.
int MemoryControls::AppendNewRows(std::vector<LinkRow> rows) {
  std::lock_guard lock(mutex_);
  const std::vector<LinkRow> added = NewRows(rows_, std::move(rows));
  for (const LinkRow& row : added) rows_.AppendNumbered(row);
  return static_cast<int>(added.size());
}

// A row or column the store does not hold is not written and raises no error, so a write to a row
// cleared meanwhile is dropped.
void MemoryControls::SetCell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (rows_.Holds(row, column)) rows_.SetCell(row, column, text);
}

Text MemoryControls::GetCell(int row, int column) {
  std::lock_guard lock(mutex_);
  return rows_.Holds(row, column) ? rows_.Cell(row, column) : Text();
}

void MemoryControls::ClearRows() {
  std::lock_guard lock(mutex_);
  rows_.Clear();
}

void MemoryControls::SetRowFailure(int row, const FailedRow& failure) {
  std::lock_guard lock(mutex_);
  if (rows_.Holds(row, 0)) rows_.SetFailure(row, failure);
}

FailedRow MemoryControls::GetRowFailure(int row) {
  std::lock_guard lock(mutex_);
  return rows_.Holds(row, 0) ? rows_.Failure(row) : FailedRow();
}

void MemoryControls::ShowProgress(const std::optional<ConvertProgress>&) {}

std::vector<LinkRow> MemoryControls::Rows() {
  std::lock_guard lock(mutex_);
  return rows_.Rows();
}

std::vector<LinkRow> MemoryControls::Rows(int first, int end) {
  std::lock_guard lock(mutex_);
  return rows_.Rows(first, end);
}

// read runs with mutex_ held; a call from it back into any locking method here would lock the same
// non-recursive std::mutex again.
void MemoryControls::ReadRows(const std::function<void(const RowStore& rows)>& read) {
  std::lock_guard lock(mutex_);
  read(rows_);
}

std::vector<Text> MemoryControls::LogMessages() {
  std::lock_guard lock(mutex_);
  return log_;
}

// Goes through GetRowFailure, so the lock is taken once; a row not held gives the empty reason.
Text MemoryControls::RowFailure(int row) { return GetRowFailure(row).reason; }

}  // namespace linkmill
