// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/percent.h"

#include "text/ascii.h"

namespace linkmill {

std::optional<std::string> DecodePercent(std::string_view s, StrayPercent stray) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t percent = std::min(s.find('%', i), s.size());
    out.append(s.substr(i, percent - i));
    i = percent;
    if (i == s.size()) break;
    const int high = s.size() - i >= 3 ? HexValue(s[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(s[i + 2]) : -1;
    if (low < 0) {
      if (stray == StrayPercent::kRefuse) return std::nullopt;
      out += '%';
      ++i;
      continue;
    }
    if (high != 0 || low != 0) out += static_cast<char>(high << 4 | low);
    i += 3;
  }
  return out;
}

}  // namespace linkmill
