// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clipboard_watch.h"

#include <QAction>
#include <QClipboard>

#include "app/gbk_codec.h"
#include "app/list_menu.h"
#include "app/window_settings.h"
#include "links/filter.h"

namespace linkmill {

namespace {

// The key under RememberedSettings for the check item's state; when nothing has been stored, the
// item starts unchecked.
const QString kWatchKey = QStringLiteral("clipboard/watch");

}  // namespace

bool HoldsLinks(std::string_view text) {
  bool found = false;
  // The filter lists a row exactly when it writes a chunk: stop at the first.
  WriteCleanLinks(text, 1, [&found](std::string_view) {
    found = true;
    return false;
  });
  return found;
}

// By default the clipboard itself says whether it holds this program's copy; SetOwnCopy replaces
// that check.
ClipboardWatch::ClipboardWatch(QClipboard* clipboard, FilterText filter, ListMenu* menu)
    : QObject(menu),
      clipboard_(clipboard),
      filter_(std::move(filter)),
      action_(new QAction(QStringLiteral("监视剪贴板(&W)"), this)),
      own_copy_([clipboard] { return clipboard->ownsClipboard(); }) {
  action_->setCheckable(true);
  action_->setChecked(RememberedSettings().value(kWatchKey, false).toBool());
  menu->AddEntry(action_);
  connect(action_, &QAction::toggled, this,
          [](bool on) { RememberedSettings().setValue(kWatchKey, on); });
  connect(clipboard_, &QClipboard::dataChanged, this, &ClipboardWatch::Changed);
}

void ClipboardWatch::Changed() {
  // The check runs on each change, so turning the item on filters only what is copied after that,
  // never what the clipboard already holds.
  if (!action_->isChecked() || own_copy_()) return;
  // The text becomes GBK before the check, so HoldsLinks and filter_ see the same bytes the input
  // box would hold.
  const Text text = UnicodeToGbk(clipboard_->text());
  if (HoldsLinks(text)) filter_(text);
}

}  // namespace linkmill
