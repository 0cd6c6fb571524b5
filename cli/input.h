// SPDX-License-Identifier: GPL-3.0-or-later
// What linkmill-cli reads: the files given, one after the other.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"

namespace linkmill {

// The text of the input box, as bytes in the input encoding: the files one
// after the other, "-" (or no file) being standard input; for analyze the
// address given. On a file that cannot be read, nothing, and the file and the
// reason in error.
std::optional<std::string> ReadInput(const Options& options, std::string& error);

}  // namespace linkmill
