// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/converted_links.h"

#include <utility>

namespace linkmill {

// Reads one link cell per row from the store without copying whole rows, and skips cells that hold
// no ed2k link.
std::vector<Text> ConvertedLinks(const RowStore& rows) {
  std::vector<Text> links;
  for (int row = 0; row < rows.Size(); ++row) {
    Text link = rows.Cell(row, kLinkColumn);
    if (IsConvertedLink(link)) links.push_back(std::move(link));
  }
  return links;
}

}  // namespace linkmill
