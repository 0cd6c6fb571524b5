// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/code_page.h"

#include <cerrno>

namespace linkmill::services {
namespace {

// The length of the UTF-8 sequence at the start of in, or 0 when none starts
// there: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view in) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  auto tail = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return i < in.size() && at(i) >= low && at(i) <= high;
  };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return tail(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b == 0xED ? 0x9F : 0xBF;
    return tail(1, low, high) && tail(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
    return tail(1, low, high) && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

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

bool IsValidUtf8(std::string_view in) {
  for (std::size_t n; !in.empty(); in.remove_prefix(n)) {
    if ((n = Utf8SequenceLength(in)) == 0) return false;
  }
  return true;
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
