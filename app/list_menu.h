// SPDX-License-Identifier: GPL-3.0-or-later
// The link list's context menu: copy the selected rows' links, copy every
// link, save the list as a table file.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "links/link.h"

class QAction;
class QPoint;
class QTableView;
class QWidget;

namespace linkmill {

class LinkTableModel;

class ListMenu : public QObject {
  Q_OBJECT

 public:
  // Asks where to save the list; an empty path when the user cancels.
  using AskSavePath = std::function<QString(QWidget* parent)>;

  // What the menu's stop entry asks of the tasks: whether a convert runs,
  // and to stop it.
  struct Converting {
    std::function<bool()> running;
    std::function<void()> stop;
  };

  // Lives as long as the list, whose child it becomes.
  ListMenu(QTableView* list, LinkTableModel* rows, Converting converting);

  // In place of the file dialog, for tests.
  void SetAskSavePath(AskSavePath ask) { ask_save_path_ = std::move(ask); }

  // The menu's entries, in order; each does its work when triggered. Copying
  // the selected rows' links does nothing when none has a link: one row's
  // link is copied alone, several are copied as "复制" copies them. Copying
  // every link shows a message box only when nothing could be copied.
  // Stopping the convert is offered only while one runs.
  QAction* copy_row() const { return copy_row_; }
  QAction* copy_all() const { return copy_all_; }
  QAction* save_list() const { return save_list_; }
  QAction* stop_converting() const { return stop_converting_; }

  // An entry that another part of the window adds below the list's own.
  void AddEntry(QAction* action) { added_.push_back(action); }

 signals:
  // The menu is about to open: added entries say whether they are enabled.
  void AboutToShow();

 private:
  void Show(const QPoint& at);
  // The selected rows' links, as copied; empty when none has a link.
  QString SelectedLinks() const;
  void CopySelectedLinks();
  void SaveList();

  QTableView* list_;
  LinkTableModel* rows_;
  QAction* copy_row_;
  QAction* copy_all_;
  QAction* save_list_;
  std::vector<QAction*> added_;
  QAction* stop_converting_;
  Converting converting_;
  AskSavePath ask_save_path_;
};

}  // namespace linkmill
