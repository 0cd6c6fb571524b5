// SPDX-License-Identifier: GPL-3.0-or-later
// The local date and time, and its text as the log writes it.
#pragma once

#include "text/types.h"

namespace linkmill {

DateTime CurrentDateTime();

// "2013年12月20日10时9分48秒", dropping trailing zero fields of the time.
Text DateTimeText(const DateTime& dt);

}  // namespace linkmill
