// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/encoding.h"

#include <cstring>

#include "text/codepage.h"
#include "text/gbk_unicode.h"
#include "text/text.h"

namespace linkmill {

Text InputToGbk(std::string bytes, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return Utf8ToGbk(TextToBytes(bytes));
  // Text holds no zero byte: it ends before the first one, as BytesToText reads it.
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  if (zero != nullptr)
    bytes.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
  return bytes;
}

std::string GbkToOutput(std::string_view text, Encoding encoding) {
  return encoding == Encoding::kGbk ? std::string(text) : GbkToUtf8(text);
}

bool WriteInEncoding(std::string_view text, Encoding encoding, std::FILE* out) {
  const std::string utf8 = encoding == Encoding::kUtf8 ? GbkToUtf8(text) : std::string();
  const std::string_view bytes = encoding == Encoding::kUtf8 ? std::string_view(utf8) : text;
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace linkmill
