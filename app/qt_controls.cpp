// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_controls.h"

#include "app/link_table_model.h"
#include "app/text_box.h"
#include "app/ui_call.h"
#include "tasks/log.h"

namespace linkmill {

QtControls::QtControls(QObject* ui, TextBox& input, TextBox& log, LinkTableModel& rows,
                       ShowProgressOnUi show_progress)
    : ui_(ui), input_(input), log_(log), rows_(rows), show_progress_(std::move(show_progress)) {}

Text QtControls::ReadInput() {
  return UiCall(ui_, [this] { return input_.GetText(); });
}

void QtControls::WriteInput(Text text) {
  UiCall(ui_, [this, &text] { input_.ReplaceText(std::move(text)); });
}

void QtControls::ResetLog() {
  // The stamp is taken on the UI thread, when the line is written.
  UiCall(ui_, [this] { log_.SetText(FirstLogLine()); });
}

void QtControls::AppendLog(const Text& message) {
  UiCall(ui_, [this, &message] { log_.AppendText(LogLine(message)); });
}

int QtControls::RowCount() {
  return UiCall(ui_, [this] { return rows_.RowCount(); });
}

int QtControls::AppendRow() {
  return UiCall(ui_, [this] { return rows_.AppendRow(); });
}

void QtControls::AppendRows(std::vector<LinkRow> rows) {
  UiCall(ui_, [this, &rows] { rows_.AppendRows(std::move(rows)); });
}

int QtControls::AppendNewRows(std::vector<LinkRow> rows) {
  return UiCall(ui_, [this, &rows] { return rows_.AppendNewRows(std::move(rows)); });
}

void QtControls::SetCell(int row, int column, const Text& text) {
  UiCall(ui_, [this, row, column, &text] { rows_.SetCell(row, column, text); });
}

Text QtControls::GetCell(int row, int column) {
  return UiCall(ui_, [this, row, column] { return rows_.GetCell(row, column); });
}

void QtControls::ClearRows() {
  UiCall(ui_, [this] { rows_.ClearRows(); });
}

void QtControls::ShowProgress(const std::optional<ConvertProgress>& progress) {
  UiCall(ui_, [this, &progress] { show_progress_(progress); });
}

void QtControls::SetRowFailure(int row, const FailedRow& failure) {
  UiCall(ui_, [this, row, &failure] { rows_.SetRowFailure(row, failure); });
}

FailedRow QtControls::GetRowFailure(int row) {
  return UiCall(ui_, [this, row] { return rows_.GetRowFailure(row); });
}

}  // namespace linkmill
