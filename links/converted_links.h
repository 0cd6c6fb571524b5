// SPDX-License-Identifier: GPL-3.0-or-later
// The links a download client takes: those of the rows that converted.
#pragma once

#include <string_view>
#include <vector>

#include "links/link.h"
#include "links/row_store.h"
#include "text/types.h"

namespace linkmill {

// The scheme a converted row's link has, and how such a link begins.
inline constexpr std::string_view kEd2kScheme = "ed2k";
inline constexpr std::string_view kEd2kPrefix = "ed2k://";

// Whether a row's link cell holds an ed2k link: a row that has not been
// converted, or whose conversion failed (an empty cell), holds none.
inline bool IsConvertedLink(std::string_view link_cell) {
  return link_cell.starts_with(kEd2kPrefix);
}

// The link cells that hold an ed2k link, in the rows' order.
std::vector<Text> ConvertedLinks(const RowStore& rows);

}  // namespace linkmill
