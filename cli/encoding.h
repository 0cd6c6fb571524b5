// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool reads and writes UTF-8 or raw GBK.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "text/types.h"

namespace linkmill {

enum class Encoding { kUtf8, kGbk };

// The bytes of input, which hold no zero byte, as GBK text in place: GBK
// bytes as they lie, UTF-8 converted over them (the buffer grows only where
// characters GBK lacks take more bytes in their GB18030 form). Returns the
// number of well-formed characters that have no form in GBK text either
// (private use characters, U+FFFD) and became "?".
template <typename Bytes>
std::size_t InputToGbk(Bytes& bytes, Encoding encoding) {
  return encoding == Encoding::kUtf8 ? Utf8ToGbkInPlace(bytes) : 0;
}

// The encoding an input is read in: forced, or UTF-8 when the bytes are
// well-formed UTF-8 and GBK otherwise, as the window reads a file.
Encoding InputEncodingOf(std::string_view bytes, std::optional<Encoding> forced);

// How many bytes of input do not belong to a character of encoding: an
// ill-formed UTF-8 sequence (which becomes "?"), or a byte that starts or
// ends no GBK character (which the output shows as U+FFFD); GB18030's
// four-byte form of a character GBK lacks is read as that character.
std::size_t UnreadableBytes(std::string_view bytes, Encoding encoding);

// GBK to the output encoding; a byte that starts no GBK character becomes U+FFFD.
std::string GbkToOutput(std::string_view text, Encoding encoding);

// Writes GBK text to out in the output encoding, in one write; false when
// writing failed.
bool WriteInEncoding(std::string_view text, Encoding encoding, std::FILE* out);

}  // namespace linkmill
