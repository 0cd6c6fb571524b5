// SPDX-License-Identifier: GPL-3.0-or-later
// Putting the list's links on the clipboard, and telling the user what came of it.
#pragma once

#include <QString>
#include <functional>

#include "links/row_store.h"

class QWidget;

namespace linkmill {

enum class CopyResult {
  kCopied,
  kNothingToCopy,     // no link of 2 bytes or more: the clipboard was left alone
  kClipboardRefused,  // the clipboard did not take the links
};

// Puts text on the clipboard; false when the clipboard does not hold it
// afterwards (another program kept the selection).
using ClipboardWriter = std::function<bool(const QString& text)>;
bool WriteClipboard(const QString& text);

// Puts the links of the rows on the clipboard as "复制" copies them, each
// line ended by LF as programs on this platform expect; with no link to copy
// the clipboard keeps what it holds. copied, when given, gets how many links
// there were.
CopyResult CopyLinks(const RowStore& rows, const ClipboardWriter& write = WriteClipboard,
                     int* copied = nullptr);

// The message box of a copy: "已复制" for one that worked, or why nothing was
// copied. Modal for parent. rows and copied, when given, are the rows copied
// from and the links copied: when some rows had no link to copy, the box
// says how many links it copied and how many rows it left out.
void ShowCopyResult(QWidget* parent, CopyResult result, int rows = 0, int copied = 0);

}  // namespace linkmill
