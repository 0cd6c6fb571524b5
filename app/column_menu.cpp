// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/column_menu.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

namespace linkmill {

// One item is made for each section the header holds now; a column added to the model later gets
// no item.
ColumnMenu::ColumnMenu(QHeaderView* header) : QObject(header), header_(header) {
  for (int index = 0; index < header->count(); ++index) {
    const QString title = header->model()->headerData(index, header->orientation()).toString();
    auto* action = new QAction(title, this);
    action->setCheckable(true);
    // index is captured by value, so each item always hides or shows the section it was made for.
    connect(action, &QAction::toggled, this, [this, index](bool shown) {
      header_->setSectionHidden(index, !shown);
      Update();
    });
    columns_.append(action);
  }
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, &ColumnMenu::Show);
  Update();
}

void ColumnMenu::Update() {
  // The shown columns are counted first, so that the second pass knows whether a shown column is
  // the last one.
  int shown = 0;
  for (int index = 0; index < columns_.size(); ++index) {
    if (!header_->isSectionHidden(index)) ++shown;
  }
  for (int index = 0; index < columns_.size(); ++index) {
    QAction* action = columns_[index];
    const bool showing = !header_->isSectionHidden(index);
    // Blocked so that setChecked emits no toggled, which would call setSectionHidden and Update
    // again from inside Update.
    const QSignalBlocker quiet(action);
    action->setChecked(showing);
    // Example: with A and B shown and C hidden, shown is 2 and all three items stay enabled. Hide
    // B and shown becomes 1, so A is disabled, while B and C stay enabled so they can be shown
    // again.
    action->setEnabled(!showing || shown > 1);
  }
}

void ColumnMenu::Show(const QPoint& at) {
  // The header may have been restored or changed since the menu was built.
  Update();
  QMenu menu(header_);
  for (QAction* action : columns_) menu.addAction(action);
  // at is in the viewport's coordinates, as a scroll area's customContextMenuRequested gives it.
  // exec blocks until the menu closes.
  menu.exec(header_->viewport()->mapToGlobal(at));
}

}  // namespace linkmill
