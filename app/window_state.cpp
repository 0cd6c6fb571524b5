// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_state.h"

#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "app/window_settings.h"

namespace linkmill {

namespace {

const QString kSize = QStringLiteral("window/size");
const QString kMaximized = QStringLiteral("window/maximized");
const QString kColumns = QStringLiteral("list/columns");

}  // namespace

void RestoreWindowState(QWidget* window, QHeaderView* columns) {
  QSettings settings = RememberedSettings();
  const QSize size = settings.value(kSize).toSize();
  if (size.isValid()) {
    const QSize screen = window->screen()->availableSize();
    window->resize(size.boundedTo(screen).expandedTo(window->minimumSize()));
  }
  if (settings.value(kMaximized).toBool()) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
  }
  const QByteArray saved = settings.value(kColumns).toByteArray();
  if (!saved.isEmpty()) columns->restoreState(saved);
}

void SaveWindowState(const QWidget* window, const QHeaderView* columns) {
  QSettings settings = RememberedSettings();
  // A maximised window is remembered by the size it goes back to.
  const QSize normal = window->normalGeometry().size();
  settings.setValue(kSize, window->isMaximized() && normal.isValid() ? normal : window->size());
  settings.setValue(kMaximized, window->isMaximized());
  settings.setValue(kColumns, columns->saveState());
}

}  // namespace linkmill
