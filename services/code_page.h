// SPDX-License-Identifier: GPL-3.0-or-later
// Strict code-page conversions for the mapping files: a byte sequence that is
// not valid in the source code page, or a character the target lacks, fails
// the whole conversion instead of being replaced.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace linkmill::services {

inline constexpr const char* kGbk = "CP936";
inline constexpr const char* kUtf8 = "UTF-8";

// Converts from one code page to another (iconv names); opened once and
// reused, since an import converts millions of lines.
class CodePageConverter {
 public:
  CodePageConverter(const char* from, const char* to);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // The bytes of in, converted; nothing when any byte does not convert.
  std::optional<std::string> operator()(std::string_view in);

 private:
  iconv_t cd_;
};

// True when in is valid UTF-8 whose characters beyond ASCII all take two
// bytes (U+0080 to U+07FF: accented Latin, Greek, Cyrillic...). Every GBK
// character whose bytes happen to be valid UTF-8 takes that form, while GBK
// text read as UTF-8 almost never gives the three-byte form of Chinese.
bool HasOnlyTwoByteUtf8(std::string_view in);

}  // namespace linkmill::services
