// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_controls.h"

#include "app/link_table_model.h"
#include "app/text_box.h"
#include "tasks/log.h"

namespace linkmill {

// Every method runs its work through calls_.Call, which hands back the lambda's result. This is
// how the tasks reach the input box, the log, the rows and the progress title.
QtControls::QtControls(QObject* ui, TextBox& input, TextBox& log, LinkTableModel& rows,
                       ShowProgressOnUi show_progress)
    : calls_(ui), input_(input), log_(log), rows_(rows), show_progress_(std::move(show_progress)) {}

Text QtControls::ReadInput() {
  return calls_.Call([this] { return input_.GetText(); });
}

Text QtControls::TakeInput() {
  return calls_.Call([this] { return input_.TakeText(); });
}

// The argument is captured by reference and moved into the input box inside the lambda, so it must
// still exist when the lambda runs; afterwards it is moved-from.
void QtControls::ReturnInput(Text taken) {
  calls_.Call([this, &taken] { input_.ReturnText(std::move(taken)); });
}

void QtControls::WriteInput(Text text) {
  calls_.Call([this, &text] { input_.ReplaceText(std::move(text)); });
}

void QtControls::ResetLog() {
  // The stamp is taken on the UI thread, when the line is written.
  calls_.Call([this] { log_.SetText(FirstLogLine()); });
}

void QtControls::AppendLog(const Text& message) {
  calls_.Call([this, &message] { log_.AppendText(LogLine(message)); });
}

int QtControls::RowCount() {
  return calls_.Call([this] { return rows_.RowCount(); });
}

int QtControls::AppendRow() {
  return calls_.Call([this] { return rows_.AppendRow(); });
}

void QtControls::AppendRows(std::vector<LinkRow> rows) {
  // The rows vector is moved into the model only when the lambda runs, so the reference capture
  // relies on Call running the lambda before it returns.
  calls_.Call([this, &rows] { rows_.AppendRows(std::move(rows)); });
}

int QtControls::AppendNewRows(std::vector<LinkRow> rows) {
  return calls_.Call([this, &rows] { return rows_.AppendNewRows(std::move(rows)); });
}

void QtControls::SetCell(int row, int column, const Text& text) {
  calls_.Call([this, row, column, &text] { rows_.SetCell(row, column, text); });
}

Text QtControls::GetCell(int row, int column) {
  return calls_.Call([this, row, column] { return rows_.GetCell(row, column); });
}

void QtControls::ClearRows() {
  calls_.Call([this] { rows_.ClearRows(); });
}

void QtControls::ShowProgress(const std::optional<ConvertProgress>& progress) {
  // std::nullopt resets the window title to the bare program name, and a value shows done, total
  // and failed.
  calls_.Call([this, &progress] { show_progress_(progress); });
}

void QtControls::SetRowFailure(int row, const FailedRow& failure) {
  calls_.Call([this, row, &failure] { rows_.SetRowFailure(row, failure); });
}

FailedRow QtControls::GetRowFailure(int row) {
  // The failure comes back by value, so the caller holds its own copy after Call returns.
  return calls_.Call([this, row] { return rows_.GetRowFailure(row); });
}

}  // namespace linkmill
