// SPDX-License-Identifier: GPL-3.0-or-later
// Handing links to the program the desktop opens links of their scheme with:
// the default application for x-scheme-handler/<scheme>, as a download client
// registers itself for ed2k. A thin layer over GIO, so that no caller sees GLib.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace linkmill {

struct HandOnResult {
  enum class Outcome {
    kHandedOn,   // every link went to the handler
    kNoHandler,  // no program is registered for the scheme; nothing was handed on
    kFailed,     // the handler could not be started for a link; reason says why
  };
  Outcome outcome = Outcome::kHandedOn;
  // The links handed on before a failure.
  std::size_t handed_on = 0;
  // GIO's message, in UTF-8, for kFailed.
  std::string reason;
};

// Starts the default handler of scheme once for each link, in order, and
// stops at the first link it cannot be started for. links are UTF-8 and
// begin with scheme and ":". The handler runs on its own, its standard input,
// output and error on /dev/null; nothing waits for it, but each launch has
// been made when this returns.
HandOnResult OpenWithDefaultHandler(std::string_view scheme, const std::vector<std::string>& links);

}  // namespace linkmill
