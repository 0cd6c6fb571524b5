// SPDX-License-Identifier: GPL-3.0-or-later
// Controls held in memory, guarded by one mutex: what the command-line tool
// and the tests run the tasks on.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "links/row_store.h"
#include "tasks/controls.h"

namespace linkmill {

class MemoryControls : public Controls {
 public:
  explicit MemoryControls(Text input = {});

  Text ReadInput() override;
  void WriteInput(Text text) override;
  void ResetLog() override;
  void AppendLog(const Text& message) override;
  int RowCount() override;
  int AppendRow() override;
  void AppendRows(std::vector<LinkRow> rows) override;
  int AppendNewRows(std::vector<LinkRow> rows) override;
  void SetCell(int row, int column, const Text& text) override;
  Text GetCell(int row, int column) override;
  void ClearRows() override;
  // Shown nowhere: the command-line tool and the tests that watch it override this.
  void ShowProgress(const std::optional<ConvertProgress>& progress) override;
  void SetRowFailure(int row, const FailedRow& failure) override;
  FailedRow GetRowFailure(int row) override;

  // Snapshots for callers outside the tasks.
  std::vector<LinkRow> Rows();
  // Rows first to end - 1, those that exist.
  std::vector<LinkRow> Rows(int first, int end);
  // Calls read with the rows under the controls' lock, for an output over
  // the whole list that needs no copy of it; read must not call back.
  void ReadRows(const std::function<void(const RowStore& rows)>& read);
  // The log messages, without stamps, one per line written.
  std::vector<Text> LogMessages();
  // Why the row's conversion failed; empty when it did not.
  Text RowFailure(int row);

 private:
  std::mutex mutex_;
  Text input_;
  RowStore rows_;
  std::vector<Text> log_;
};

}  // namespace linkmill
