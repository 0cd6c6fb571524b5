// SPDX-License-Identifier: GPL-3.0-or-later
// "发送到下载工具" in the list's context menu: the converted links of the
// selected rows, or of every row when none is selected (a second entry sends
// every row's whatever is selected), go to the desktop's
// download client, the default program for ed2k: links. The log says how
// many went, or why none did.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/uri_handler.h"
#include "tasks/controls.h"
#include "text/types.h"

class QAction;
class QTableView;

namespace linkmill {

class LinkTableModel;
class ListMenu;

class SendToDownloader : public QObject {
  Q_OBJECT

 public:
  // Hands UTF-8 ed2k links on; OpenWithDefaultHandler in the program.
  using HandOn = std::function<HandOnResult(const std::vector<std::string>& links)>;

  // Adds its entry to menu, whose child it becomes.
  SendToDownloader(QTableView* list, LinkTableModel* rows, Controls& controls, ListMenu* menu);

  // The selected rows' links (every row's when none is selected), and every
  // row's; each entry's text says which, with the number of rows selected.
  QAction* action() const { return action_; }
  QAction* all_action() const { return all_action_; }
  // In place of the desktop's handler, for tests.
  void SetHandOn(HandOn hand_on) { hand_on_ = std::move(hand_on); }

 private:
  // The selected rows in list order, or every row when none is selected.
  std::vector<int> ChosenRows() const;
  std::vector<int> AllRows() const;
  // The converted links of rows, read from their link cells alone: a menu
  // on a list of a hundred thousand rows copies no row whole.
  std::vector<Text> LinksOf(const std::vector<int>& rows) const;
  bool AnyLinkIn(const std::vector<int>& rows) const;
  void Send(const std::vector<Text>& links);

  QTableView* list_;
  LinkTableModel* rows_;
  Controls& controls_;
  QAction* action_;
  QAction* all_action_;
  HandOn hand_on_;
};

}  // namespace linkmill
