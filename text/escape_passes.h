// SPDX-License-Identifier: GPL-3.0-or-later
// Within the text library: the passes of the "\u" decoder (text/escapes.cpp).
//
// The decoder's result is defined by passes: every escape of the input, in
// order, replaces every occurrence of its text (letter case aside) in the
// output so far, at character starts, left to right; the next escape is
// looked for in the input after the backslash. A pass can make occurrences
// that later passes of the same text then replace (a decoded backslash before
// "u0041", a deleted escape between "\" and "u0041"), and a replaced escape
// that ended inside a two-byte character moves the character boundaries
// behind it. Rewriting the whole output once per pass is quadratic; here each
// pass touches only its own occurrences, which an index keeps up to date:
//
// - An occurrence is a backslash at a character start followed by "u" or "U"
//   and four bytes. Only the input's escapes ever run a pass, so only
//   occurrences of their texts are indexed.
// - A replacement of six bytes by at most one character (four bytes at most,
//   whole characters of the walk) changes the texts of
//   the occurrences that begin up to five bytes before it or inside it; those
//   are indexed anew, and marked so that the pass under way, which reads the
//   output as it stood when the pass began, leaves them to later passes.
// - Character starts: a byte starts a character when the run of lead bytes
//   right before it has even length (text/gbk.h). A replacement leaves every
//   run as long as it was, but one: the run behind it, when the replaced bytes
//   ended with an odd number of lead bytes that ran on into it. So at most
//   one byte changes its state, the first byte below 0x80 behind the
//   replacement; when it becomes a character start and holds an escape, that
//   escape is indexed, and replaced at once when it belongs to the pass under
//   way (the pass would meet it next).
//
// Every replacement removes at least two bytes and indexes at most ten
// occurrences, so the work is linear in the input. The output is the text's
// bytes rewritten where they stand; which of them are alive, start a
// character or were written over is kept in sets of one bit a byte (the next
// and the previous member found in a few word reads), so the passes cost
// about three quarters of a byte beside every byte of the text, and four
// bytes for every escape. The common case of escapes that stand apart, where
// nothing of this can happen, is done in one rewrite instead.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/types.h"

namespace linkmill::escape_passes {

// A "\u" escape is six bytes: the backslash, the u (either case) and four
// digit bytes. Near the end of the text it is cut short.
inline constexpr std::size_t kEscapeLength = 6;

inline bool IsU(unsigned char c) { return c == 'u' || c == 'U'; }

// The GBK text of one "\u" escape (six bytes, or fewer at the end of a text).
Text ReplacementOf(std::string_view escape);

// The output of all passes over t, written over t.
Text RunPasses(Text t);

}  // namespace linkmill::escape_passes
