// SPDX-License-Identifier: GPL-3.0-or-later
// The word a mistyped one was most likely meant to be.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkmill::usage {

// Edits that turn a into b: a byte inserted, removed or replaced, or two
// neighbours swapped ("fitler" is one from "filter").
std::size_t EditDistance(std::string_view a, std::string_view b);

// The first of candidates nearest to word, when it is near enough to be a
// slip of the fingers: two edits at most, and no more than a third of the
// longer word's bytes; nothing otherwise.
std::optional<std::string> NearestWord(std::string_view word,
                                       const std::vector<std::string>& candidates);

}  // namespace linkmill::usage
