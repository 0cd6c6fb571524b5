// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/http/request_log.h"

#include "text/ascii.h"

namespace linkmill::services {
namespace {

// Control bytes in a log would drive the terminal that shows it.
void AppendShown(std::string_view text, std::string* line) {
  // Each byte below 0x20, and 0x7F, becomes four characters: a backslash, x and two HexDigit
  // digits; bytes from 0x80 up pass unchanged.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      *line += {'\\', 'x', HexDigit(byte >> 4), HexDigit(byte)};
    } else {
      *line += c;
    }
  }
}

}  // namespace

std::string RequestLogLine(std::time_t when, std::string_view client, std::string_view method,
                           std::string_view target, int status, long long milliseconds,
                           std::string_view why) {
  std::tm local{};
  char time[32] = "-";
  // When localtime_r fails, the time field stays "-", so the line keeps its count of fields.
  if (localtime_r(&when, &local)) std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(time) + " " + std::string(client) + " " +
                     (method.empty() ? "-" : std::string(method)) + " ";
  AppendShown(target, &line);
  // A status of 0 or less, a connection that ended unanswered, is written as "-"; the milliseconds
  // are always printed, e.g. " 404 3 ms".
  line += " " + (status > 0 ? std::to_string(status) : "-") + " " + std::to_string(milliseconds) +
          " ms";
  if (!why.empty()) {
    line += " (";
    AppendShown(why, &line);
    line += ")";
  }
  line += "\n";
  return line;
}

}  // namespace linkmill::services
