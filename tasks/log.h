// SPDX-License-Identifier: GPL-3.0-or-later
// The log line format.
#pragma once

#include <string_view>

#include "tasks/messages.h"
#include "text/types.h"

namespace linkmill {

// "[" + the local date and time in Chinese form + "]".
Text LogStamp();

// The whole log after ResetLog: stamp + "==>初始化完毕......".
Text FirstLogLine();

// What AppendLog adds: "\r\n" + stamp + "==>" + message.
Text LogLine(std::string_view message);

}  // namespace linkmill
