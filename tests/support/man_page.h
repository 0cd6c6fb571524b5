// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a man page describes every word of a program's command line.
#pragma once

#include <string>
#include <vector>

namespace linkmill {

// The words that no item of the man page at path describes: a word counts
// when it stands whole in the tag line of a .TP paragraph.
std::vector<std::string> UndescribedWords(const std::vector<std::string>& words,
                                          const std::string& path);

}  // namespace linkmill
