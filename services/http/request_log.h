// SPDX-License-Identifier: GPL-3.0-or-later
// The server's request log, one line a request.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace linkmill::services {

// A line of the request log: local time, client address, method, target as
// received with control bytes shown as \xHH, status ("-" when the connection
// ended before an answer), milliseconds from the request line to the end of
// the answer, and in brackets why the request failed, when the answer says
// why.
std::string RequestLogLine(std::time_t when, std::string_view client, std::string_view method,
                           std::string_view target, int status, long long milliseconds,
                           std::string_view why = {});

}  // namespace linkmill::services
