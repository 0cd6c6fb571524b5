// SPDX-License-Identifier: GPL-3.0-or-later
// "监视剪贴板" in the list's context menu, off until the user turns it on, and
// remembered: text that another program copies and that holds bdhd or qvod
// links goes into the input box and is filtered, as if pasted there and
// "筛选" pressed. What Linkmill itself copies is passed over.
#pragma once

#include <QObject>
#include <functional>
#include <string_view>
#include <utility>

#include "text/types.h"

class QAction;
class QClipboard;

namespace linkmill {

class ListMenu;

// Whether text copied elsewhere is one for the filter: it holds a link the
// filter would list.
bool HoldsLinks(std::string_view text);

class ClipboardWatch : public QObject {
  Q_OBJECT

 public:
  // Puts text into the input box and filters it.
  using FilterText = std::function<void(const Text& text)>;
  // Whether the clipboard's content is this program's own copy.
  using OwnCopy = std::function<bool()>;

  // Adds its check item to menu, whose child it becomes.
  ClipboardWatch(QClipboard* clipboard, FilterText filter, ListMenu* menu);

  QAction* action() const { return action_; }
  // In place of asking the clipboard whose copy it holds, for tests on a
  // platform whose clipboard lives in this process.
  void SetOwnCopy(OwnCopy own_copy) { own_copy_ = std::move(own_copy); }

 private:
  void Changed();

  QClipboard* clipboard_;
  FilterText filter_;
  QAction* action_;
  OwnCopy own_copy_;
};

}  // namespace linkmill
