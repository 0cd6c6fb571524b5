// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/encoding.h"

#include "text/codepage.h"
#include "text/gbk_unicode.h"

namespace linkmill {

std::size_t InputToGbk(char* bytes, std::size_t n, Encoding encoding) {
  return encoding == Encoding::kUtf8 ? Utf8ToGbkInPlace(bytes, n) : n;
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
