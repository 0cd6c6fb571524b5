// SPDX-License-Identifier: GPL-3.0-or-later
#include "usage/one_of.h"

#include <algorithm>

namespace linkmill::usage {

CLI::Option* OneOf(CLI::Option* option, const std::vector<std::string>& words) {
  std::string named;
  std::string listed;
  for (const std::string& word : words) {
    named += (named.empty() ? "" : "|") + word;
    listed += (listed.empty() ? "" : ", ") + word;
  }
  // The validator's own description stays empty: help shows the words alone.
  return option->type_name(named)->check(CLI::Validator(
      [words, listed](const std::string& value) {
        if (std::find(words.begin(), words.end(), value) != words.end()) return std::string();
        return "unknown value '" + value + "' (allowed: " + listed + ")";
      },
      ""));
}

}  // namespace linkmill::usage
