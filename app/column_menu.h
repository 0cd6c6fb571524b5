// SPDX-License-Identifier: GPL-3.0-or-later
// The list header's context menu: one check item per column, to show or hide it.
#pragma once

#include <QObject>
#include <QVector>

class QAction;
class QHeaderView;
class QPoint;

namespace linkmill {

class ColumnMenu : public QObject {
  Q_OBJECT

 public:
  // Lives as long as the header, whose child it becomes.
  explicit ColumnMenu(QHeaderView* header);

  // The check item of a column, checked while the column shows. The last
  // column that shows cannot be hidden: the header, and this menu with it,
  // would be gone.
  QAction* column(int index) const { return columns_.value(index); }

 private:
  void Show(const QPoint& at);
  void Update();

  QHeaderView* header_;
  QVector<QAction*> columns_;
};

}  // namespace linkmill
