// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/copy.h"

#include "text/text.h"

namespace linkmill {

namespace {

bool IsCopiedLink(std::string_view link_cell) { return TextLength(link_cell) >= 2; }

}  // namespace

Text CopiedLinks(const std::vector<LinkRow>& rows, std::string_view line_end) {
  Text links;
  for (const LinkRow& row : rows) {
    const Text& link = row[kLinkColumn];
    if (IsCopiedLink(link)) {
      links += link;
      links += line_end;
    }
  }
  return links;
}

Text CopiedLinks(const RowStore& rows, std::string_view line_end, int* copied) {
  Text links;
  int count = 0;
  for (int row = 0; row < rows.Size(); ++row) {
    const Text link = rows.Cell(row, kLinkColumn);
    if (IsCopiedLink(link)) {
      links += link;
      links += line_end;
      ++count;
    }
  }
  if (copied) *copied = count;
  return links;
}

}  // namespace linkmill
