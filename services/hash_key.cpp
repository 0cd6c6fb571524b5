// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/hash_key.h"

#include "text/ascii.h"

namespace linkmill::services {

std::string UpperHex(std::string_view s) {
  std::string out(s);
  // Only the hexadecimal digits a-f fold: a hash of other bytes is refused elsewhere.
  for (char& c : out) {
    if (HexValue(c) >= 10) c = AsciiUpper(c);
  }
  return out;
}

}  // namespace linkmill::services
