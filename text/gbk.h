// SPDX-License-Identifier: GPL-3.0-or-later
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

// Tells which bytes start a character of the walk that begins at a known
// character start, without walking: the walk pairs the bytes of a run of lead
// bytes from the run's first byte, and a byte below 0x80 ends every pair, so a
// byte starts a character exactly when the run of bytes 0x80..0xFF right
// before it (counted from the known start at most) has even length. Asked
// about positions that never decrease, it reads each byte at most once more
// than a scan would, so searches that find candidates with memchr stay linear.
class CharacterStarts {
 public:
  // from: a character start of t.
  explicit CharacterStarts(std::string_view t, std::size_t from = 0) : t_(t), known_(from) {}

  // Whether byte x starts a character; x never below the x asked before, nor
  // below from.
  bool At(std::size_t x) {
    if (x < known_) return false;  // the second byte of the character asked about last
    std::size_t run = x;
    while (run > known_ && IsLeadByte(ByteAt(t_, run - 1))) --run;
    const bool starts = (x - run) % 2 == 0;
    known_ = starts ? x : x + 1;
    return starts;
  }

 private:
  std::string_view t_;
  std::size_t known_;  // a character start at or before every x still to come
};

}  // namespace linkmill
