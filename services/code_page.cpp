// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/code_page.h"

#include <cerrno>
namespace linkmill::services {
CodePageConverter::CodePageConverter(const char* from, const char* to)
    : cd_(iconv_open(to, from)) {}

CodePageConverter::~CodePageConverter() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

std::optional<std::string> CodePageConverter::operator()(std::string_view in) {
  if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // The code pages used here are stateless; this only clears a failed call.
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  // iconv takes a non-const input pointer but never writes through it.
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  while (src_left > 0) {
    char buffer[1024];
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    // EILSEQ: invalid or unconvertible; EINVAL: a sequence cut off at the end.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
  }
  return out;
}

bool HasOnlyTwoByteUtf8(std::string_view in) {
  bool two = false;
  for (std::size_t n; !in.empty(); in.remove_prefix(n)) {
    n = Utf8SequenceLength(in);
    if (n == 0 || n > 2) return false;
    two = two || n == 2;
  }
  return two;
}

}  // namespace linkmill::services
