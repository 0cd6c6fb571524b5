// SPDX-License-Identifier: GPL-3.0-or-later
// Case and width folding of GBK text, and the one-byte text of a code.
//
// The folding steps over two-byte characters by the rule of text/gbk.h: a
// second byte is never folded as if it were a letter of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/types.h"

namespace linkmill {

// Removes trailing spaces (0x20) and ideographic spaces (A1 A1); nothing else.
Text TrimEnd(std::string_view t);

// a..z at a character start become A..Z; second bytes never change.
Text ToUpper(std::string_view t);

// Folds full-width ASCII forms (A3 A1..A3 FE), the ideographic space, the
// full-width tilde and the two stars to one byte; drops a dangling lead byte.
Text ToHalfWidth(std::string_view t);

// The one-byte form ToHalfWidth folds the two-byte character lead, second to,
// or 0 when it keeps that character as it is.
unsigned char HalfWidthOf(unsigned char lead, unsigned char second);

// One byte, the low 8 bits of code; the empty text when that byte is 0.
Text CharFromCode(std::int32_t code);

}  // namespace linkmill
