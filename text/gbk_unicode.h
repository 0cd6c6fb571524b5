// SPDX-License-Identifier: GPL-3.0-or-later
// GBK text to and from UTF-16 and UTF-8 at the edges of the program (the
// window, the command line), without loss: a byte that starts no GBK
// character becomes a lone low surrogate U+DC80..U+DCFF and turns back into
// that same byte.
//
// A character that GBK lacks (Hangul, emoji, the euro sign) is carried in
// GBK text as GB18030 codes it: mostly four bytes, b1 0x81..0xFE, b2
// 0x30..0x39, b3 0x81..0xFE, b4 0x30..0x39, which the character walk of GBK
// text (text/gbk.h) takes as two characters whose second bytes are digits;
// no bar, "#", slash, colon or line end lies inside one. GB18030 gives the
// euro sign and a dozen others two bytes instead (the euro sign A2 E3), both
// above 0x7F; the characters it writes as two bytes otherwise (private use,
// a few radicals) have no form, as U+FFFD has none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/types.h"

namespace linkmill {

// Line breaks stay as they are ("\r\n" gives U+000D U+000A).
std::u16string GbkToUtf16(std::string_view gbk);

// The same into out, which has room for gbk.size() units; returns how many
// units it wrote. For a caller that owns its own string type.
std::size_t GbkToUtf16(std::string_view gbk, char16_t* out);

// A character that GBK lacks takes its GB18030 form; a lone surrogate, and
// the few private use characters that GB18030 gives no code, become "?".
// U+0000 is dropped, since Text holds no zero byte.
Text Utf16ToGbk(std::u16string_view text);

// The same, appended to out.
void AppendUtf16AsGbk(std::u16string_view text, Text& out);

// The form every UTF-16 code unit takes in GBK text: a value below 0x80 for a
// one-byte form, lead << 8 | second for a two-byte form, 0 for a unit that GBK
// text cannot hold. Code page 936 writes the euro sign as the single byte
// 0x80, but GBK text would read that byte as a lead byte swallowing the next
// one, so the euro sign has no form here. Built once; any thread may read it.
using GbkFormTable = std::array<std::uint16_t, 0x10000>;
const GbkFormTable& GbkForms();

// True when the two bytes are one character of code page 936, or a character
// it lacks in GB18030's two bytes (the euro sign A2 E3), as the conversions
// above read them; a lead byte with any other byte behind it is read alone,
// and the byte behind it as a character of its own.
bool IsGbkPair(unsigned char lead, unsigned char second);

// For output only: a byte that starts no GBK character becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// The bytes that GBK text carries a character in: its GBK form, else its
// GB18030 form. Writes 1, 2 or 4 bytes at out and returns how many; 0 for
// U+0000, a surrogate, a value above U+10FFFF, or a character without either.
std::size_t PutCharacterAsGbk(std::uint32_t code_point, char* out);

// 4 when bytes begin with the four-byte form of a character that GBK lacks,
// else 0.
std::size_t FourByteFormLength(std::string_view bytes);

}  // namespace linkmill
