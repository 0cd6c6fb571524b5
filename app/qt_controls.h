// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls as the tasks see them.
#pragma once

#include <QObject>
#include <functional>

#include "app/ui_call.h"
#include "tasks/controls.h"

namespace linkmill {

class LinkTableModel;
class TextBox;

// Every operation runs on the UI thread through UiCalls, so each is atomic
// with respect to the user and to every other task. Once closed, a task's
// operation does nothing and reads empty: the window closes its controls
// before it waits for its tasks. The boxes, the list and ui must outlive
// every task that uses this object.
class QtControls : public Controls {
 public:
  // show_progress runs on the UI thread.
  using ShowProgressOnUi = std::function<void(const std::optional<ConvertProgress>&)>;
  QtControls(QObject* ui, TextBox& input, TextBox& log, LinkTableModel& rows,
             ShowProgressOnUi show_progress);

  Text ReadInput() override;
  void WriteInput(Text text) override;
  Text TakeInput() override;
  void ReturnInput(Text taken) override;
  void ResetLog() override;
  void AppendLog(const Text& message) override;
  int RowCount() override;
  int AppendRow() override;
  void AppendRows(std::vector<LinkRow> rows) override;
  int AppendNewRows(std::vector<LinkRow> rows) override;
  void SetCell(int row, int column, const Text& text) override;
  Text GetCell(int row, int column) override;
  void ClearRows() override;
  void ShowProgress(const std::optional<ConvertProgress>& progress) override;
  void SetRowFailure(int row, const FailedRow& failure) override;
  FailedRow GetRowFailure(int row) override;

  // Lets the tasks waiting on the UI thread go, and turns their later
  // operations into nothing; on the UI thread.
  void Close() { calls_.Close(); }

 private:
  UiCalls calls_;
  TextBox& input_;
  TextBox& log_;
  LinkTableModel& rows_;
  ShowProgressOnUi show_progress_;
};

}  // namespace linkmill
