// The one character rule of GBK text in this program: a byte 0x80..0xFF is the
// lead byte of a two-byte character and the next byte is its second byte,
// whatever its value; every other byte is a character of its own. Whatever
// steps over characters (searches, folding, the link fields) steps by this.
#pragma once

#include <cstddef>
#include <string_view>

namespace linkmill {

inline constexpr bool IsLeadByte(unsigned char c) { return c >= 0x80; }

// Byte i of t as the unsigned value the rule and the byte tables compare.
inline unsigned char ByteAt(std::string_view t, std::size_t i) {
  return static_cast<unsigned char>(t[i]);
}

}  // namespace linkmill
