// SPDX-License-Identifier: GPL-3.0-or-later
// What the argument of the command line puts into the input box.
#pragma once

#include <QString>

#include "app/text_file.h"

namespace linkmill {

// The text of the file the argument names (a path that exists, or a file://
// URL); else a bdhd:// or qvod:// link with its %XX escapes decoded, as a
// browser hands a clicked link over; else the argument itself. error names the
// file that could not be read, and why.
TextFile InputOfArgument(const QString& argument);

}  // namespace linkmill
