// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 936 conversions and the two decoders of escaped link text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "text/types.h"

namespace linkmill {

// Every conversion to GBK below writes a character that GBK lacks in its
// GB18030 form (text/gbk_unicode.h), four bytes for most; what cannot be read
// (ill-formed UTF-8, U+FFFD) becomes "?".

// %XX escapes to bytes, the whole then read as UTF-8 and converted to GBK. A
// byte where the reading meets ill-formed UTF-8 that makes a GBK character
// with the byte after it (lead 0x81..0xFE, second 0x40..0x7E or 0x80..0xFE)
// is kept with that byte as that character, since escaped pages often hold
// plain GBK text elsewhere, and so are the four bytes of a character GBK
// lacks in its GB18030 form; other ill-formed bytes become "?".
Text PercentDecode(std::string_view t);
// The same, written over t.
void PercentDecodeInPlace(Text& t);

// UTF-8 bytes to UTF-16 code units (two bytes each, low byte first); an
// ill-formed sequence becomes U+FFFD.
ByteBuffer Utf8ToWide(const ByteBuffer& b);

// UTF-16 code units to GBK; a lone surrogate gives the empty text.
Text WideToGbk(const ByteBuffer& u);

Text Utf8ToGbk(const ByteBuffer& b);

// Bytes in a character set that iconv knows by the name charset to UTF-16
// code units (two bytes each, low byte first); a sequence the set does not
// define, or one cut off at the end, becomes U+FFFD. Empty when iconv lacks
// the set.
ByteBuffer CharsetToWide(const ByteBuffer& b, const char* charset);

// Utf8ToGbk of the n bytes at bytes, written over them, so that a big input
// needs no second buffer; returns the GBK text's length. A character GBK
// lacks can take more bytes than its UTF-8 (a three-byte Hangul syllable
// takes four): then, and only then, grow (size) is called once to make the
// buffer at least size bytes long, its bytes kept, and gives its start.
// without_form, when given, is set to the number of well-formed characters
// that have no form in GBK text and became "?" (private use characters,
// U+FFFD), beside the ill-formed parts that became "?" as well.
std::size_t Utf8ToGbkInPlace(char* bytes, std::size_t n,
                             const std::function<char*(std::size_t)>& grow,
                             std::size_t* without_form = nullptr);

// The same over a whole string, which grows and shrinks as needed; returns
// the number of characters without a form.
template <typename String>
std::size_t Utf8ToGbkInPlace(String& s) {
  std::size_t without_form = 0;
  s.resize(Utf8ToGbkInPlace(
      s.data(), s.size(),
      [&s](std::size_t size) {
        if (s.size() < size) s.resize(size);
        return s.data();
      },
      &without_form));
  return without_form;
}

// Every "\uXXXX" escape (u in either case) replaced by the GBK text of its code unit.
Text UnescapeUnicode(std::string_view t);
// The same, written over t: where escapes stand close, the passes take about
// three quarters of a byte beside every byte of the text and four bytes for
// every escape, instead of a copy of it.
void UnescapeUnicodeInPlace(Text& t);

// One UTF-16 code unit (the low 16 bits of v) as GBK, trailing blanks trimmed;
// a unit GBK lacks in its GB18030 form; the empty text for a surrogate.
Text CodeUnitToGbk(std::int32_t v);

}  // namespace linkmill
