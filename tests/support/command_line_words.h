// SPDX-License-Identifier: GPL-3.0-or-later
// The words of a CLI11 command line, for the man pages' check.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace linkmill {

// Every option's names (--db, -q) and every command's name that app takes,
// its commands' own included.
std::vector<std::string> CommandLineWords(const CLI::App& app);

}  // namespace linkmill
