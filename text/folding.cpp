// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/folding.h"

#include "text/ascii.h"
#include "text/gbk.h"

namespace linkmill {

unsigned char HalfWidthOf(unsigned char lead, unsigned char second) {
  if (lead == 0xA3 && second >= 0xA1 && second <= 0xFE) {
    // Full-width ASCII forms sit 0x80 above their one-byte forms: A3 C1 gives 0xC1 - 0x80 = 0x41,
    // which is 'A'.
    return static_cast<unsigned char>(second - 0x80);
  }
  if (lead == 0xA1) {
    switch (second) {
      case 0xA1:
        return 0x20;
      case 0xAB:
        return 0x7E;
      case 0xEE:
      case 0xEF:
        return 0x2A;
      default:
        break;
    }
  }
  // 0 tells the caller to keep the pair; every fold result lies in 0x20..0x7E, so 0 never collides
  // with one.
  return 0;
}

Text TrimEnd(std::string_view t) {
  std::size_t keep = 0;  // end of the last character that is not a blank
  std::size_t i = 0;
  while (i < t.size()) {
    const unsigned char c = ByteAt(t, i);
    if (!IsLeadByte(c)) {
      if (c != ' ') keep = i + 1;
      ++i;
    } else if (i + 1 == t.size()) {
      keep = t.size();  // a dangling lead byte is no blank
      break;
    } else {
      // Only the ideographic space A1 A1 counts as blank; any other pair moves keep past its
      // second byte.
      if (!(c == 0xA1 && ByteAt(t, i + 1) == 0xA1)) keep = i + 2;
      i += 2;
    }
  }
  return Text(t.substr(0, keep));
}

Text ToUpper(std::string_view t) {
  Text out(t);
  // Stepping two bytes over a pair passes only character starts to AsciiUpper, so a second byte
  // 0x61 after a lead byte stays 'a'.
  for (std::size_t i = 0; i < out.size(); i += IsLeadByte(ByteAt(out, i)) ? 2 : 1) {
    out[i] = AsciiUpper(out[i]);
  }
  return out;
}

Text ToHalfWidth(std::string_view t) {
  Text out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    const unsigned char c = ByteAt(t, i);
    if (!IsLeadByte(c)) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (i + 1 == t.size()) {
      break;  // a dangling lead byte is dropped
    } else {
      const unsigned char half = HalfWidthOf(c, ByteAt(t, i + 1));
      if (half != 0) {
        out.push_back(static_cast<char>(half));
      } else {
        out.append(t.substr(i, 2));
      }
      i += 2;
    }
  }
  return out;
}

Text CharFromCode(std::int32_t code) {
  // Only the low 8 bits count: 0x141 gives 'A', and 0x100 gives the empty text.
  const auto byte = static_cast<unsigned char>(static_cast<std::uint32_t>(code) & 0xFFu);
  if (byte == 0) return Text();
  return Text(1, static_cast<char>(byte));
}

}  // namespace linkmill
