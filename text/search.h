// SPDX-License-Identifier: GPL-3.0-or-later
// Searching, comparing, splitting and replacing GBK text.
//
// Positions count bytes from 1; a failed search gives -1. Searches step over
// two-byte characters by the rule of text/gbk.h and only ever match at the
// first byte of a character, so a second byte is never taken for "|" or "\".
#pragma once

#include <cstdint>
#include <string_view>

#include "text/types.h"

namespace linkmill {

// 1-based position of the first match of s at a character start at or after
// start, or -1. An empty s gives 1 when there is anything left to search.
// ignore_case folds the 26 ASCII letters byte by byte, nothing else.
std::int32_t FindText(std::string_view t, std::string_view s, std::int64_t start = 1,
                      bool ignore_case = false);

// The same search on 0-based offsets within t[from, end), exact case, for
// scanners that take a big text apart piece by piece: the offset of the first
// occurrence of s at a character start of the walk that begins at from, or
// std::string_view::npos. Linear in end - from, whatever s is.
std::size_t FindIn(std::string_view t, std::string_view s, std::size_t from, std::size_t end);

// Unsigned byte comparison: negative, 0 or positive.
int CompareText(std::string_view a, std::string_view b);

// Pieces between occurrences of d; no empty last piece; empty t gives no pieces.
TextList SplitText(std::string_view t, std::string_view d);

// Every occurrence of s, left to right and without overlaps, replaced by r.
// exact false folds ASCII letters as FindText does.
Text ReplaceText(std::string_view t, std::string_view s, std::string_view r, bool exact);

// The same where r is exactly as long as s, written over t: no copy of a big
// text.
void ReplaceTextInPlace(Text& t, std::string_view s, std::string_view r, bool exact);

}  // namespace linkmill
