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

// What a row whose conversion failed keeps beside its empty link cell: the
// bdhd or qvod link it had, so that nothing pasted is lost and a later
// convert can try it again, and why it failed. An empty reason: the row did
// not fail.
struct FailedRow {
  Text original_link;
  Text reason;
  bool operator==(const FailedRow&) const = default;
};

// Whether two rows stand for the same link: the same hash, size and name.
// Conversion leaves these cells alone, so a row matches its link before and
// after it was converted.
bool SameLink(const LinkRow& a, const LinkRow& b);

}  // namespace linkmill
