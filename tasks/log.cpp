// SPDX-License-Identifier: GPL-3.0-or-later
#include "tasks/log.h"

#include "text/text.h"

namespace linkmill {

Text LogStamp() { return "[" + DateTimeText(CurrentDateTime()) + "]"; }

Text FirstLogLine() { return LogStamp() + "==>" + Text(kLogReady); }

// The break goes before the line, so appending to FirstLogLine's text leaves no trailing empty
// line.
Text LogLine(std::string_view message) { return "\r\n" + LogStamp() + "==>" + Text(message); }

}  // namespace linkmill
