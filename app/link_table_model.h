// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the link list, as GBK text, behind the list view.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <vector>

#include "links/link.h"
#include "links/row_store.h"

namespace linkmill {

// The titles of the list's columns, in order.
const std::array<QString, kColumnCount>& ColumnTitles();

class LinkTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit LinkTableModel(QObject* parent = nullptr);

  // The list operations of the tasks. They act on the rows at once; the view
  // learns of appended rows in one batch when the event loop next runs, so
  // that a hundred thousand rows do not cost a hundred thousand view updates.
  int RowCount() const;
  int AppendRow();
  void AppendRows(std::vector<LinkRow> rows);
  // Appends those of rows the list does not hold yet; how many it appended.
  int AppendNewRows(std::vector<LinkRow> rows);
  void SetCell(int row, int column, const Text& text);
  Text GetCell(int row, int column) const;
  // A copy of one row, for the actions that need it whole, and the rows
  // themselves, for those over the whole list. The view reads its cells one
  // by one.
  LinkRow Row(int row) const { return rows_.Row(row); }
  const RowStore& Store() const { return rows_; }
  void ClearRows();
  // Why a row's conversion failed (empty: it converted), and the link it had.
  // A failed row shows an icon before its file name, a colour, and the
  // reason as its tooltip.
  void SetRowFailure(int row, const FailedRow& failure);
  FailedRow GetRowFailure(int row) const;
  Text RowFailure(int row) const { return GetRowFailure(row).reason; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void ShowSoon();
  void ShowAppendedRows();

  RowStore rows_;
  // The rows the view knows of: the first shown_ of rows_.
  int shown_ = 0;
  bool show_pending_ = false;
};

}  // namespace linkmill
