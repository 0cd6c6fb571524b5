// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/encoding.h"

#include "text/codepage.h"
#include "text/gbk_unicode.h"

namespace linkmill {

namespace {

// The length of the well-formed UTF-8 character at the start of bytes, or 0.
std::size_t Utf8CharLength(std::string_view bytes) {
  // Reads a byte as unsigned so that comparisons with 0x80 and above hold for high bytes; bytes
  // must not be empty, which the caller's loop guarantees.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  std::size_t length = 0;
  // Bounds of the second byte: any continuation byte by default, narrowed after E0 and F0 to
  // refuse overlong forms and after F4 to stay at or below U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes 0x80–0xBF, C0, C1 and F5–FF start no character.
    return 0;
  }
  // A sequence cut short by the end of the input is ill-formed: "\xE4\xB8" needs 3 bytes but has
  // 2, so 0.
  if (bytes.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

std::size_t GbkCharLength(std::string_view bytes) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b < 0x80) return 1;
  // 0x80 and 0xFF lead nothing; a lead byte with no byte after it is unreadable.
  if (b == 0x80 || b == 0xFF || bytes.size() < 2) return 0;
  if (const std::size_t four = FourByteFormLength(bytes); four != 0) return four;
  const auto t = static_cast<unsigned char>(bytes[1]);
  // The trail byte excludes 0x7F and 0xFF.
  return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE) ? 2 : 0;
}

}  // namespace

std::size_t UnreadableBytes(std::string_view bytes, Encoding encoding) {
  std::size_t unreadable = 0;
  while (!bytes.empty()) {
    const std::size_t length =
        encoding == Encoding::kUtf8 ? Utf8CharLength(bytes) : GbkCharLength(bytes);
    if (length == 0) ++unreadable;
    // An unreadable byte is skipped alone so the next byte is tried as a start: "\xC3(" counts 1,
    // then "(" reads as one character.
    bytes.remove_prefix(length == 0 ? 1 : length);
  }
  return unreadable;
}

Encoding InputEncodingOf(std::string_view bytes, std::optional<Encoding> forced) {
  if (forced) return *forced;
  // A single ill-formed byte makes the whole input GBK.
  return UnreadableBytes(bytes, Encoding::kUtf8) == 0 ? Encoding::kUtf8 : Encoding::kGbk;
}

std::string GbkToOutput(std::string_view text, Encoding encoding) {
  return encoding == Encoding::kGbk ? std::string(text) : GbkToUtf8(text);
}

bool WriteInEncoding(std::string_view text, Encoding encoding, std::FILE* out) {
  const auto write = [out](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  };
  // GBK goes out as it lies, without a copy.
  return encoding == Encoding::kGbk ? write(text) : write(GbkToUtf8(text));
}

}  // namespace linkmill
