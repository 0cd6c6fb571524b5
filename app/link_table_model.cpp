// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/link_table_model.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QStyle>
#include <QTimer>
#include <chrono>

#include "app/gbk_codec.h"
#include "links/filter.h"
#include "links/list_table.h"

namespace linkmill {

namespace {

// How long appended rows wait before the view learns of them: the view
// catches up a few times a second instead of once per row.
constexpr std::chrono::milliseconds kShowInterval{50};

// A failed row: dark red on pale red, readable on light and dark themes alike.
const QColor kFailedText(0x9C, 0x00, 0x06);
const QColor kFailedBackground(0xFF, 0xD7, 0xD7);

}  // namespace

// Built once, on the first call, from the UTF-8 titles in kColumnTitles; the function-local static
// makes that first build thread-safe, and every later call returns the same array.
const std::array<QString, kColumnCount>& ColumnTitles() {
  static const std::array<QString, kColumnCount> titles = [] {
    std::array<QString, kColumnCount> utf16;
    for (int column = 0; column < kColumnCount; ++column) {
      const std::string_view title = kColumnTitles[column];
      utf16[column] = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    return utf16;
  }();
  return titles;
}

LinkTableModel::LinkTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Counts every row held, including those the view has not yet been told of; rowCount gives only
// shown_.
int LinkTableModel::RowCount() const { return rows_.Size(); }

void LinkTableModel::ShowSoon() {
  // While a timer is pending, further appends start none of their own. For example, 1000 rows
  // appended in one burst reach the view in a single beginInsertRows, 50 ms after the first of
  // them.
  if (show_pending_) return;
  show_pending_ = true;
  // With this as the context, the timer is dropped if the model is destroyed first.
  QTimer::singleShot(kShowInterval, this, &LinkTableModel::ShowAppendedRows);
}

int LinkTableModel::AppendRow() {
  rows_.AppendEmpty();
  ShowSoon();
  // The index can be used with SetCell at once, though the view sees the row only after the next
  // ShowAppendedRows.
  return RowCount() - 1;
}

void LinkTableModel::AppendRows(std::vector<LinkRow> rows) {
  for (const LinkRow& row : rows) rows_.AppendNumbered(row);
  ShowSoon();
}

int LinkTableModel::AppendNewRows(std::vector<LinkRow> rows) {
  // NewRows decides, against the rows already held, which of rows are appended; the count returned
  // is how many were, 0 when none.
  std::vector<LinkRow> added = NewRows(rows_, std::move(rows));
  const int count = static_cast<int>(added.size());
  AppendRows(std::move(added));
  return count;
}

void LinkTableModel::SetCell(int row, int column, const Text& text) {
  if (!rows_.Holds(row, column)) return;
  rows_.SetCell(row, column, text);
  // A row the view has not been told of needs no signal: the view reads it whole when it is
  // inserted.
  if (row < shown_) {
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
  }
}

Text LinkTableModel::GetCell(int row, int column) const {
  return rows_.Holds(row, column) ? rows_.Cell(row, column) : Text();
}

void LinkTableModel::ClearRows() {
  // A reset instead of a removal of rows. shown_ goes back to 0, so a timer still pending then
  // shows only rows appended after the clear, numbered from 0.
  beginResetModel();
  rows_.Clear();
  shown_ = 0;
  endResetModel();
}

void LinkTableModel::SetRowFailure(int row, const FailedRow& failure) {
  if (!rows_.Holds(row, 0)) return;
  rows_.SetFailure(row, failure);
  // A failure changes the colours of every cell, so the whole row is signalled.
  if (row < shown_) emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

FailedRow LinkTableModel::GetRowFailure(int row) const {
  return rows_.Holds(row, 0) ? rows_.Failure(row) : FailedRow();
}

void LinkTableModel::ShowAppendedRows() {
  // Cleared first, so that rows appended while the view handles the insert start a fresh timer.
  show_pending_ = false;
  const int count = RowCount();
  // Nothing was appended since the last time, as after ClearRows: no signal is sent.
  if (count <= shown_) return;
  beginInsertRows(QModelIndex(), shown_, count - 1);
  shown_ = count;
  endInsertRows();
}

int LinkTableModel::rowCount(const QModelIndex& parent) const {
  // The view sees only shown_ rows, so rows appended within the last interval can be neither seen
  // nor selected.
  return parent.isValid() ? 0 : shown_;
}

int LinkTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant LinkTableModel::data(const QModelIndex& index, int role) const {
  // The check against shown_ keeps rows the view was not yet told of out of its reach.
  if (!index.isValid() || index.row() >= shown_ || !rows_.Holds(index.row(), index.column()))
    return {};
  if (role == Qt::DisplayRole) return GbkToUnicode(rows_.Cell(index.row(), index.column()));
  const std::string_view reason = rows_.FailureReason(index.row());
  // A row with no failure reason has only its text: no icon, colour or tooltip.
  if (reason.empty()) return {};
  switch (role) {
    case Qt::DecorationRole:
      // Beside the file name, where there is room: the type cell is just wide
      // enough for its text.
      if (index.column() != kNameColumn) return {};
      return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    case Qt::ForegroundRole:
      return QBrush(kFailedText);
    case Qt::BackgroundRole:
      return QBrush(kFailedBackground);
    case Qt::ToolTipRole:
      return QStringLiteral("转换失败：") + GbkToUnicode(reason);
    default:
      return {};
  }
}

// Only the column titles have text; vertical sections, other roles and sections out of range get
// none.
QVariant LinkTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumnCount) {
    return {};
  }
  return ColumnTitles()[section];
}

Qt::ItemFlags LinkTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Cells can be selected but never edited in the view; only SetCell changes them.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace linkmill
