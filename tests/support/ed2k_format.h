// SPDX-License-Identifier: GPL-3.0-or-later
// What an ed2k client accepts as a file link, written from the format and
// not from Linkmill's code, so that the tests can hold the converters to it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace linkmill::testing {

// "ed2k://|file|" NAME "|" SIZE "|" HASH "|/": NAME not empty, without a
// bar (clients percent-decode it, so "%7C" in either case is one) and without
// a control character, SIZE
// decimal digits, HASH 32 hexadecimal digits. The link is read as a client
// gets it from the clipboard, in UTF-8 (GbkToUtf8), where no bar hides in a
// character.
inline bool IsWellFormedEd2k(std::string_view link) {
  constexpr std::string_view kHead = "ed2k://|file|";
  constexpr std::string_view kTail = "|/";
  if (!link.starts_with(kHead) || !link.ends_with(kTail)) return false;
  std::string_view body = link.substr(kHead.size());
  body.remove_suffix(kTail.size());
  // The last two bars part NAME from SIZE and SIZE from HASH.
  const std::size_t second = body.rfind('|');
  if (second == std::string_view::npos) return false;
  const std::size_t first = body.rfind('|', second == 0 ? 0 : second - 1);
  if (first == std::string_view::npos || first == second) return false;
  const std::string_view name = body.substr(0, first);
  const std::string_view size = body.substr(first + 1, second - first - 1);
  const std::string_view hash = body.substr(second + 1);
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto hex = [&](char c) {
    return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  return !name.empty() && name.find('|') == std::string_view::npos &&
         std::none_of(name.begin(), name.end(), control) &&
         folded.find("%7C") == std::string::npos && !size.empty() &&
         std::all_of(size.begin(), size.end(), digit) && hash.size() == 32 &&
         std::all_of(hash.begin(), hash.end(), hex);
}

}  // namespace linkmill::testing
