// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/hash_key.h"

namespace linkmill::services {

std::string UpperHex(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace linkmill::services
