// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers between runs: its size, whether it was
// maximised, and the list's columns (widths, which show), in
// RememberedSettings().
#pragma once

class QHeaderView;
class QWidget;

namespace linkmill {

// Gives the window and the list's header what was saved last; leaves them as
// they are where nothing was saved. The size never goes below the window's
// smallest size nor beyond the screen.
void RestoreWindowState(QWidget* window, QHeaderView* columns);

void SaveWindowState(const QWidget* window, const QHeaderView* columns);

}  // namespace linkmill
