// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers between runs. It lives apart from the services'
// settings file (linkmill.conf, which people edit by hand), in
// $XDG_CONFIG_HOME/linkmill/window.conf.
#pragma once

#include <QSettings>
#include <memory>

namespace linkmill {

std::unique_ptr<QSettings> OpenWindowSettings();

}  // namespace linkmill
