// SPDX-License-Identifier: GPL-3.0-or-later
// A clear word instead of an abort when there is no display.
#pragma once

namespace linkmill {

// Qt aborts the process when it finds no display to connect to. Between
// these two calls, made around the making of the QApplication, that abort
// becomes a message on standard error that names the display, and exit
// status 1. Qt's own messages of that time are held back, and passed on
// once a display was found.
void BeginDisplayCheck();
void EndDisplayCheck();

}  // namespace linkmill
