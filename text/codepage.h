// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 936 conversions and the two decoders of escaped link text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/types.h"

namespace linkmill {

// %XX escapes to bytes, the whole then read as UTF-8 and converted to GBK. A
// byte where the reading meets ill-formed UTF-8 that makes a GBK character
// with the byte after it (lead 0x81..0xFE, second 0x40..0x7E or 0x80..0xFE)
// is kept with that byte as that character, since escaped pages often hold
// plain GBK text elsewhere; other ill-formed bytes become "?".
Text PercentDecode(std::string_view t);
// The same, written over t.
void PercentDecodeInPlace(Text& t);

// UTF-8 bytes to UTF-16 code units (two bytes each, low byte first); an
// ill-formed sequence becomes U+FFFD.
ByteBuffer Utf8ToWide(const ByteBuffer& b);

// UTF-16 code units to GBK; a unit GBK lacks becomes "?", a lone surrogate
// gives the empty text.
Text WideToGbk(const ByteBuffer& u);

Text Utf8ToGbk(const ByteBuffer& b);

// Bytes in a character set that iconv knows by the name charset to UTF-16
// code units (two bytes each, low byte first); a sequence the set does not
// define, or one cut off at the end, becomes U+FFFD. Empty when iconv lacks
// the set.
ByteBuffer CharsetToWide(const ByteBuffer& b, const char* charset);

// Utf8ToGbk of the n bytes at bytes, written over them (no character takes
// more bytes in GBK than in UTF-8), so that a big input needs no second
// buffer; returns the GBK text's length.
std::size_t Utf8ToGbkInPlace(char* bytes, std::size_t n);

// Every "\uXXXX" escape (u in either case) replaced by the GBK text of its code unit.
Text UnescapeUnicode(std::string_view t);
// The same, written over t: where escapes stand close, the passes take about
// seven eighths of a byte beside every byte of the text and a few bytes for
// every escape, instead of a copy of it.
void UnescapeUnicodeInPlace(Text& t);

// One UTF-16 code unit (the low 16 bits of v) as GBK, trailing blanks trimmed;
// the empty text for a unit GBK lacks.
Text CodeUnitToGbk(std::int32_t v);

}  // namespace linkmill
