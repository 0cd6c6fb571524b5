// SPDX-License-Identifier: GPL-3.0-or-later
// The page analysis task: "筛选" on an address.
#pragma once

#include <functional>

#include "net/stop_signal.h"
#include "tasks/controls.h"

namespace linkmill {

// Starts a filter task over one text.
using TextFilterStarter = std::function<void(Text)>;

// Fetches the address in the input box (and, when the page carries no link
// hashes, the scripts it loads from its host); every text that does is
// written to the input box and handed to filter. When nothing passed, the last
// log line says why. Returns that reason when the page itself could not be
// fetched, else the empty text. Once stop (when given) is raised, the fetch in
// flight is dropped and the task ends without a further line.
Text RunPageAnalysis(Controls& controls, const TextFilterStarter& filter,
                     const StopSignal* stop = nullptr);

// The same for an address handed over while the window has rows (a later
// start, the scheme handler): the input box is neither read nor written, and
// every text that carries link hashes goes to add, whose links join the list.
Text RunHandedPageAnalysis(Controls& controls, const Text& address, const TextFilterStarter& add,
                           const StopSignal* stop = nullptr);

}  // namespace linkmill
