// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/utf8.h"

namespace linkmill {

std::size_t Utf8SequenceLength(std::string_view in) {
  if (in.empty()) return 0;
  // Reads a byte as unsigned, so the range tests below compare values 0x00 to 0xFF and not
  // negative chars.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  // Without bounds a tail byte must be a continuation byte, 0x80 to 0xBF. The size check makes a
  // sequence cut off at the end give 0.
  auto tail = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return i < in.size() && at(i) >= low && at(i) <= high;
  };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 would only start overlong two-byte forms, so the lead range begins at 0xC2.
  if (b >= 0xC2 && b <= 0xDF) return tail(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    const unsigned char high = b == 0xED ? 0x9F : 0xBF;  // no surrogates
    return tail(1, low, high) && tail(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char low = b == 0xF0 ? 0x90 : 0x80;   // no overlong forms
    const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return tail(1, low, high) && tail(2) && tail(3) ? 4 : 0;
  }
  // Lone continuation bytes, 0xC0, 0xC1 and 0xF5 to 0xFF start no sequence.
  return 0;
}

bool IsValidUtf8(std::string_view in) {
  // Each step drops one whole sequence, so a bad byte anywhere makes the walk stop on 0.
  for (std::size_t n; !in.empty(); in.remove_prefix(n)) {
    if ((n = Utf8SequenceLength(in)) == 0) return false;
  }
  return true;
}

}  // namespace linkmill
