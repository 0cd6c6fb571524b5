// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/ed2k_link.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/cut.h"
#include "text/extract.h"
#include "text/gbk_unicode.h"
#include "text/numbers.h"

namespace linkmill {

namespace {

// Where the name ends for a client, which reads it in Unicode: before the
// first bar or "%7C" (either case) that is not the second byte of a GBK
// character, or before the first control character (a line break would carry
// the lines after it into the link; no GBK second byte is one). A lead byte that forms no character
// with the byte behind it stands alone, as the conversion to Unicode reads it; one that would form
// a character with the bar written behind the name is cut off too, or the client would see no bar
// there.
std::size_t NameEnd(std::string_view name) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  std::size_t lone_leads = 0;  // lead bytes standing alone just before i
  std::size_t i = 0;
  for (; i < name.size(); ++i) {
    const unsigned char byte = byte_at(i);
    if (byte == '|' || byte < 0x20 || byte == 0x7F ||
        (byte == '%' && (name.substr(i + 1, 2) == "7C" || name.substr(i + 1, 2) == "7c"))) {
      break;
    }
    const bool pair = byte >= 0x80 && i + 1 < name.size() && IsGbkPair(byte, byte_at(i + 1));
    lone_leads = byte >= 0x80 && !pair ? lone_leads + 1 : 0;
    if (pair) ++i;
  }
  // Each lone lead cut off puts the one before it next to the bar.
  for (; lone_leads > 0 && IsGbkPair(byte_at(i - 1), '|'); --lone_leads) --i;
  return i;
}

}  // namespace

Ed2kFields Ed2kFieldsOf(const Link& link) {
  Ed2kFields fields;
  // "未知" is what the parse reads where it found no name.
  if (link.name != kUnknown) fields.name = link.name.substr(0, NameEnd(link.name));
  const std::int64_t size = TextToInt64(link.size);
  if (size > 0) {
    const bool digits = std::all_of(link.size.begin(), link.size.end(), [](char c) {
      return IsAsciiDigit(static_cast<unsigned char>(c));
    });
    fields.size = digits ? link.size : IntToText(size);
  }
  return fields;
}

Text Ed2kLink(const Ed2kFields& fields, std::string_view ed2k_hash) {
  return ConcatText({"ed2k://|file|", fields.name, "|", fields.size, "|", ed2k_hash, "|/"});
}

}  // namespace linkmill
