// SPDX-License-Identifier: GPL-3.0-or-later
// The two kinds of mapping the services answer from.
#pragma once

#include <string>

namespace linkmill::services {

enum class MappingKind { kBdhd, kQvod };

// kBdhd: a bdhd hash (32 hexadecimal digits) and the ed2k hash of the same
// file (32 hexadecimal digits). kQvod: a qvod hash (40 hexadecimal digits) and
// a bdhd link of the same file, in GBK. Keys are upper case.
struct Mapping {
  MappingKind kind = MappingKind::kBdhd;
  std::string key;
  std::string value;

  bool operator==(const Mapping&) const = default;
};

}  // namespace linkmill::services
