// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings.h"

namespace linkmill {

QSettings RememberedSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("linkmill"),
                   QStringLiteral("window"));
}

}  // namespace linkmill
