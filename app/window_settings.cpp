// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_settings.h"

namespace linkmill {

std::unique_ptr<QSettings> OpenWindowSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("linkmill"), QStringLiteral("window"));
}

}  // namespace linkmill
