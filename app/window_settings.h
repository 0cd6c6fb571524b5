// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that names where the window's remembered settings live: with
// QSettings in $XDG_CONFIG_HOME/linkmill/window.conf, apart from the services'
// settings file (linkmill.conf), which people edit by hand.
#pragma once

#include <QSettings>

namespace linkmill {

QSettings RememberedSettings();

}  // namespace linkmill
