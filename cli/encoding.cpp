// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/encoding.h"

#include "text/codepage.h"
#include "text/gbk_unicode.h"
#include "text/text.h"

namespace linkmill {

std::string_view InputAsGbk(std::string_view bytes, Encoding encoding, Text& converted) {
  if (encoding == Encoding::kUtf8) {
    converted = Utf8ToGbk(TextToBytes(bytes));
    return converted;
  }
  return bytes.substr(0, bytes.find('\0'));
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
