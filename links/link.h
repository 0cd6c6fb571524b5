// SPDX-License-Identifier: GPL-3.0-or-later
// What Linkmill knows of a link, in one place: the two schemes it picks out of
// text, the fields of a link, and the columns of a row of the link list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/types.h"

namespace linkmill {

enum class Scheme { kBdhd, kQvod };

struct SchemeTraits {
  // Where text is split to find links of the scheme (case matters).
  std::string_view split_marker;
  // How a clean link of the scheme begins.
  std::string_view prefix;
  // The hash field's length in bytes.
  std::int32_t hash_length;
  // The type cell of its rows.
  std::string_view type;
};

inline constexpr SchemeTraits kBdhd = {"bdhd:", "bdhd://", 32, "BDHD"};
inline constexpr SchemeTraits kQvod = {"qvod:", "qvod://", 40, "QVOD"};

constexpr const SchemeTraits& TraitsOf(Scheme scheme) {
  return scheme == Scheme::kBdhd ? kBdhd : kQvod;
}

// The type cell of a converted row, and an ed2k hash's length.
inline constexpr std::string_view kEd2kType = "ED2K";
inline constexpr std::int32_t kEd2kHashLength = 32;

// The fields of a link of either scheme, "prefix" size "|" hash "|" name, each
// read as the first text between its markers; a field the link lacks reads "未知".
struct Link {
  Text size;  // between "//" and the first "|"
  Text hash;  // between the first two bars
  Text name;  // from the bar behind the hash to the first "#" or the end, bars included
};

Link ParseLink(std::string_view link);

// The columns of a row of the link list, from 0.
enum Column : int {
  kSerialColumn,
  kTypeColumn,
  kNameColumn,
  kExtensionColumn,
  kSizeColumn,
  kHashColumn,
  kLinkColumn,
  kColumnCount
};

using LinkRow = std::array<Text, kColumnCount>;

// The serial cell of the row at a 0-based index: "1" for the top row.
Text SerialText(int index);

}  // namespace linkmill
