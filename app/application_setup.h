// SPDX-License-Identifier: GPL-3.0-or-later
// What the application object carries beyond the window: Qt's own strings in
// Chinese, the program's name and its icon.
#pragma once

#include <QLocale>

class QApplication;

namespace linkmill {

// The language of Qt's own strings (the buttons of message boxes, the edit
// boxes' context menus): the system's when it is a Chinese one, else
// Simplified Chinese, since every text of the window is Chinese.
QLocale QtStringsLocale(const QLocale& system);

// Installs the translation of Qt's own strings for QtStringsLocale(system);
// false when none could be loaded (Qt's strings then stay English).
bool InstallQtTranslation(QApplication& app, const QLocale& system = QLocale::system());

// Big buffers (a paste, its copies and conversions, each several MB) are
// given back to the system as soon as they are freed. Left to itself, glibc
// raises its threshold for mapping a buffer of its own to the biggest one
// freed so far, and the later ones stay on the heap as resident free space:
// a 10 MB paste then leaves the window some 15 MB bigger at its peak. Called
// first thing in main.
void ReturnBigBuffersAtOnce();

// The program's name (the class of its X11 windows, which desktop files match
// by StartupWMClass) and the window icon.
void SetProgramIdentity(QApplication& app);

}  // namespace linkmill
