// SPDX-License-Identifier: GPL-3.0-or-later
// An option whose value is one of a few words.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace linkmill::usage {

// Help names the words as the value (--encoding gbk|utf-8); any other value
// is refused with the value and the words it may be.
CLI::Option* OneOf(CLI::Option* option, const std::vector<std::string>& words);

}  // namespace linkmill::usage
